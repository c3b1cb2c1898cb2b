# Resources of the image engine that are made at build time, compiled into spindora_image.
#
# The Adobe RGB (1998) profile (":/resources/AdobeRGB1998.icc") is written by our own generator,
# make_adobergb, with Little CMS from the colour space's published primaries, white point and
# gamma; no profile file is taken from anywhere. rcc turns it into a source of the library. The
# resource is registered by the colour management code (Q_INIT_RESOURCE(spindora_image)), so a
# static link does not drop it.
#
# Included from spindora/image/CMakeLists.txt after add_library(spindora_image ...).

set(image_generated ${CMAKE_CURRENT_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${image_generated})

add_executable(make_adobergb ${CMAKE_CURRENT_LIST_DIR}/tools/make_adobergb.cpp)
target_link_libraries(make_adobergb PRIVATE PkgConfig::LCMS2)
set_target_properties(make_adobergb PROPERTIES AUTOMOC OFF AUTORCC OFF AUTOUIC OFF)
studio_warnings(make_adobergb)

add_custom_command(OUTPUT ${image_generated}/AdobeRGB1998.icc
  COMMAND make_adobergb ${image_generated}/AdobeRGB1998.icc
  DEPENDS make_adobergb
  COMMENT "Generating the Adobe RGB (1998) ICC profile")

file(CONFIGURE OUTPUT ${image_generated}/spindora_image.qrc CONTENT [=[<!DOCTYPE RCC>
<RCC version="1.0">
  <qresource prefix="/resources">
    <file alias="AdobeRGB1998.icc">AdobeRGB1998.icc</file>
  </qresource>
</RCC>
]=])

add_custom_command(OUTPUT ${image_generated}/qrc_spindora_image.cpp
  COMMAND Qt5::rcc --name spindora_image --output ${image_generated}/qrc_spindora_image.cpp
          ${image_generated}/spindora_image.qrc
  DEPENDS ${image_generated}/spindora_image.qrc ${image_generated}/AdobeRGB1998.icc
  WORKING_DIRECTORY ${image_generated}
  COMMENT "Compiling the image engine's resources")
set_source_files_properties(${image_generated}/qrc_spindora_image.cpp PROPERTIES
  GENERATED TRUE SKIP_AUTOGEN ON SKIP_PRECOMPILE_HEADERS ON)
target_sources(spindora_image PRIVATE ${image_generated}/qrc_spindora_image.cpp)
# Tells the colour management code that the resources are there to be registered.
target_compile_definitions(spindora_image PRIVATE SPINDORA_IMAGE_RESOURCES)
