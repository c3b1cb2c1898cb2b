# studio_install_package(target)
# The files a host builds against an installed VANTORcontrol with: a pkg-config file
# (VANTORcontrol.pc) and a CMake package (VANTORcontrolConfig.cmake, its version file and the
# exported targets VANTORcontrol::*). Both are relocatable: the pkg-config file finds the prefix
# from its own folder (${pcfiledir}), the CMake package from its own location, so a tree
# installed with DESTDIR or moved elsewhere is usable where it lies.
include(CMakePackageConfigHelpers)

function(studio_install_package target)
  get_target_property(version ${target} VERSION)
  set(config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/${target})

  install(EXPORT ${target}Targets
    NAMESPACE ${target}::
    DESTINATION ${config_dir}
    COMPONENT Development)
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/${target}Config.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/${target}Config.cmake
    INSTALL_DESTINATION ${config_dir})
  # Hosts built for 1.x keep working with every later 1.x: the SONAME changes with the major.
  write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/${target}ConfigVersion.cmake
    VERSION ${version}
    COMPATIBILITY SameMajorVersion)
  install(FILES
    ${CMAKE_CURRENT_BINARY_DIR}/${target}Config.cmake
    ${CMAKE_CURRENT_BINARY_DIR}/${target}ConfigVersion.cmake
    DESTINATION ${config_dir}
    COMPONENT Development)

  set(PC_VERSION ${version})
  if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
    set(PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
    set(PC_LIBDIR "${CMAKE_INSTALL_FULL_LIBDIR}")
    set(PC_INCLUDEDIR "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
  else()
    file(RELATIVE_PATH pc_to_prefix /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
    string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
    set(PC_PREFIX "\${pcfiledir}/${pc_to_prefix}")
    set(PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
    set(PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/cmake/${target}.pc.in ${CMAKE_CURRENT_BINARY_DIR}/${target}.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${target}.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
    COMPONENT Development)
endfunction()
