// The library as a host loads it: by its file name with dlopen, each export found with dlsym,
// nothing else exported, a SONAME, and answers to handles that are null or were never made.
// The export list and the SONAME are read from the ELF file itself, not through our headers.
#include "VANTORcontrol.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

// Every export of the interface, in the order of the header.
const char* const kExports[] = {
    "VANTORcontrol_version",
    "VANTORcontrol_charset",
    "VANTORcontrol_init",
    "VANTORcontrol_init_redirect",
    "VANTORcontrol_init_LabView",
    "VANTORcontrol_reload",
    "VANTORcontrol_reload_LabView",
    "VANTORcontrol_deinit",
    "VANTORcontrol_status",
    "VANTORcontrol_set_main_window",
    "VANTORcontrol_cmd_run",
    "VANTORcontrol_cmd_run_endless",
    "VANTORcontrol_cmd_run_sync",
    "VANTORcontrol_cmd_break",
    "VANTORcontrol_cmd_resume",
    "VANTORcontrol_cmd_abort",
    "VANTORcontrol_scr_clear",
    "VANTORcontrol_scr_load",
    "VANTORcontrol_scr_save",
    "VANTORcontrol_scr_add",
    "VANTORcontrol_op_h_angle",
    "VANTORcontrol_op_sync_h_angle",
    "VANTORcontrol_op_v_angle",
    "VANTORcontrol_op_sync_v_angle",
    "VANTORcontrol_op_x_slide",
    "VANTORcontrol_op_y_slide",
    "VANTORcontrol_op_z_slide",
    "VANTORcontrol_op_h_reference",
    "VANTORcontrol_op_v_reference",
    "VANTORcontrol_op_x_reference",
    "VANTORcontrol_op_y_reference",
    "VANTORcontrol_op_z_reference",
    "VANTORcontrol_op_wait",
    "VANTORcontrol_op_wait_recover",
    "VANTORcontrol_op_preshoot",
    "VANTORcontrol_op_shoot",
    "VANTORcontrol_op_release",
    "VANTORcontrol_op_focus_pos",
    "VANTORcontrol_op_message",
    "VANTORcontrol_op_raw_cmd",
    "VANTORcontrol_goto",
    "VANTORcontrol_acquire",
    "VANTORcontrol_cmd_park",
    "VANTORcontrol_h_pos",
    "VANTORcontrol_v_pos",
    "VANTORcontrol_x_pos",
    "VANTORcontrol_y_pos",
    "VANTORcontrol_z_pos",
    "VANTORcontrol_op_sync_h_preshoot",
    "VANTORcontrol_op_sync_h_shoot",
    "VANTORcontrol_op_sync_x_preshoot",
    "VANTORcontrol_op_sync_x_shoot",
    "VANTORcontrol_op_sync_y_preshoot",
    "VANTORcontrol_op_sync_y_shoot",
    "VANTORcontrol_op_sync_z_preshoot",
    "VANTORcontrol_op_sync_z_shoot",
    "VANTORcontrol_sync_h_pos",
    "VANTORcontrol_sync_v_pos",
    "VANTORcontrol_rc_goleft",
    "VANTORcontrol_rc_goright",
    "VANTORcontrol_rc_goup",
    "VANTORcontrol_rc_godown",
    "VANTORcontrol_rc_halt",
    "VANTORcontrol_rc_abort",
    "VANTORcontrol_rc_set_zero",
    "VANTORcontrol_rc_state",
    "VANTORcontrol_servo",
    "VANTORcontrol_servo_state",
    "VANTORcontrol_device_feature",
    "VANTORcontrol_device_feature_present",
    "VANTORcontrol_device_info",
    "VANTORcontrol_device_busy_state",
    "VANTORcontrol_battery_state",
    "VANTORcontrol_set_time_recover",
    "VANTORcontrol_set_time_preshot",
    "VANTORcontrol_set_time_exposure",
    "VANTORcontrol_set_global_speed",
    "VANTORcontrol_set_h_speed",
    "VANTORcontrol_set_v_speed",
    "VANTORcontrol_set_x_speed",
    "VANTORcontrol_set_y_speed",
    "VANTORcontrol_set_z_speed",
    "VANTORcontrol_distance",
    "VANTORcontrol_distance_coord",
    "VANTORcontrol_pointer_orientation",
    "VANTORcontrol_pointer_enable",
    "VANTORcontrol_pointer_enabled",
    "VANTORcontrol_iris_close",
    "VANTORcontrol_iris_set",
    "VANTORcontrol_iris_get",
};

// The defined global symbols of the dynamic symbol table, and the SONAME, of an ELF64 file.
struct DynamicInfo {
    // A set, because the order of the symbol table says nothing about the interface, and so that
    // it compares directly with the list of expected names.
    std::set<std::string> defined;
    // Stays empty when the file carries no DT_SONAME entry; the reader does not report that as a
    // failure.
    std::string soname;
};

// Walks the section headers of the file and fills info from the dynamic symbol table and the
// dynamic section. Returns false if the file cannot be read, is no ELF64 file or has no dynamic
// symbol table; info may be partly filled only after the header has been accepted.
bool ReadDynamicInfo(const std::string& path, DynamicInfo& info)
{
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration. A file that does not open gives an empty vector, which the size check below
    // turns away.
    const std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() < sizeof(Elf64_Ehdr))
        return false;
    Elf64_Ehdr header;
    // Structures are copied out of the byte buffer instead of being read through a cast pointer,
    // so alignment and aliasing do not matter at whatever offset they lie.
    std::memcpy(&header, file.data(), sizeof header);
    // The magic bytes come first, then the class: a 32-bit file has other structure sizes, and the
    // Elf64 types would read its fields from the wrong places.
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
        return false;
    // Copies section header number index into out, or returns false and leaves out untouched if
    // the number or the bytes lie outside the file. With a table at 1000 and entries of 64 bytes,
    // header 3 starts at 1192 and needs a file of at least 1256 bytes.
    const auto section = [&](size_t index, Elf64_Shdr& out) {
        const size_t at = header.e_shoff + index * header.e_shentsize;
        if (index >= header.e_shnum || at + sizeof out > file.size())
            return false;
        std::memcpy(&out, file.data() + at, sizeof out);
        return true;
    };
    // Reads a name from a string table: offset counts from the start of that section, so with a
    // table at 500 the name with offset 1 starts at byte 501. An offset past the end of the file
    // gives an empty string, and strnlen stops at the end of the file if the terminating zero is
    // missing.
    const auto text = [&](const Elf64_Shdr& strings, size_t offset) {
        const size_t at = strings.sh_offset + offset;
        return at < file.size() ? std::string(file.data() + at, strnlen(file.data() + at, file.size() - at)) : std::string();
    };
    // Tracks the symbol table alone, so that a file without one is reported as unreadable and not
    // as a library that exports nothing.
    bool found = false;
    for (size_t i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr dynamic;
        Elf64_Shdr strings;
        // For both section types used below, sh_link is the number of the string table their names
        // are in, so it is loaded along with the section. Sections of other types pass through
        // here too and are dropped by the type tests.
        if (!section(i, dynamic) || !section(dynamic.sh_link, strings))
            continue;
        // The dynamic table, not SHT_SYMTAB: this is the one the loader and dlsym work with, and
        // it survives stripping.
        if (dynamic.sh_type == SHT_DYNSYM) {
            found = true;
            // Steps through whole entries within the section. An Elf64_Sym takes 24 bytes, so a
            // section of 72 bytes gives entries at 0, 24 and 48, and a shorter remainder would be
            // left out.
            for (size_t at = dynamic.sh_offset; at + sizeof(Elf64_Sym) <= dynamic.sh_offset + dynamic.sh_size; at += sizeof(Elf64_Sym)) {
                Elf64_Sym symbol;
                std::memcpy(&symbol, file.data() + at, sizeof symbol);
                // st_info packs two values: the binding in the upper four bits and the type in the
                // lower four. 0x12 is binding 1 (STB_GLOBAL) with type 2 (a function).
                const unsigned binding = ELF64_ST_BIND(symbol.st_info);
                // Undefined entries are what the library imports, such as C library functions, and
                // the null entry at index 0; neither is an export. Weak definitions count because
                // a host can find them as well: C++ inline functions and template instances would
                // show up here if they leaked out.
                if (symbol.st_shndx != SHN_UNDEF && (binding == STB_GLOBAL || binding == STB_WEAK))
                    info.defined.insert(text(strings, symbol.st_name));
            }
        } else if (dynamic.sh_type == SHT_DYNAMIC) {
            // Entries are pairs of tag and value. The loop runs to the end of the section and not
            // to DT_NULL, which does no harm since null entries do not carry the tag looked for.
            for (size_t at = dynamic.sh_offset; at + sizeof(Elf64_Dyn) <= dynamic.sh_offset + dynamic.sh_size; at += sizeof(Elf64_Dyn)) {
                Elf64_Dyn entry;
                std::memcpy(&entry, file.data() + at, sizeof entry);
                // For this tag the value is an offset into the linked string table, not an
                // address.
                if (entry.d_tag == DT_SONAME)
                    info.soname = text(strings, entry.d_un.d_val);
            }
        }
    }
    // True once a symbol table was seen, even if it defines nothing; the caller compares the
    // contents.
    return found;
}

// Loads the library anew for each test and hands out its exports as typed function pointers. The
// library stays mapped between tests of one process, so state it keeps globally carries over from
// one test to the next.
class Exports : public testing::Test {
protected:
    void SetUp() override
    {
        // Kept loaded: the library's list of contexts is never destroyed (a host may pass a handle
        // at any time), so unloading it would leave that list behind.
        m_library = dlopen(VANTORCONTROL_LIBRARY, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        // RTLD_NOW makes an unresolved symbol fail here, with its name in dlerror(), and not at
        // the first call in some test. A fatal failure in SetUp also keeps the test body from
        // running.
        ASSERT_NE(m_library, nullptr) << dlerror();
    }
    void TearDown() override
    {
        // TearDown runs even after SetUp failed, when there is no handle to close. With
        // RTLD_NODELETE the close gives up the reference and leaves the code in place.
        if (m_library)
            dlclose(m_library);
    }

public:
    // Public because the table of calls further down reaches it through an Exports reference,
    // which protected access from the derived test classes would not allow. Function is the
    // complete pointer type and nothing compares it with the real export, so a wrong signature
    // compiles and misbehaves at the call. A missing name gives null, which callers check before
    // they call.
    template <class Function>
    Function Find(const char* name)
    {
        return reinterpret_cast<Function>(dlsym(m_library, name));
    }

    // Must not reach dlsym while null: on Linux that value is RTLD_DEFAULT and searches the test
    // program and its libraries instead of the library under test.
    void* m_library = nullptr;
};

// Covers one direction, that nothing listed is missing; the next test also catches names that are
// exported but not listed.
TEST_F(Exports, EveryExportIsFoundByName)
{
    for (const char* name : kExports)
        EXPECT_NE(dlsym(m_library, name), nullptr) << name;
}

TEST_F(Exports, OnlyTheInterfaceIsExportedUnderItsSoname)
{
    DynamicInfo info;
    // The path is opened here as an ordinary file, while dlopen searches the library directories
    // for a name without a slash; the macro therefore has to be a path for both to mean the same
    // file.
    ASSERT_TRUE(ReadDynamicInfo(VANTORCONTROL_LIBRARY, info));
    EXPECT_EQ(info.soname, "libVANTORcontrol.so.1");
    const std::set<std::string> expected(std::begin(kExports), std::end(kExports));
    // Equality of the sets works both ways: a helper symbol that becomes visible fails this as
    // surely as a dropped export.
    EXPECT_EQ(info.defined, expected);
}

TEST_F(Exports, VersionAndCharacterSet)
{
    auto version = Find<void (*)(int*, int*, int*)>("VANTORcontrol_version");
    auto charset = Find<int (*)()>("VANTORcontrol_charset");
    ASSERT_TRUE(version && charset);
    // Each start value differs from the expected answer. Build starts at -1 because the right
    // answer is 0, and a function that never wrote it would otherwise pass.
    int major = 0, minor = 0, build = -1;
    version(&major, &minor, &build);
    EXPECT_EQ(major, 1);
    EXPECT_EQ(minor, 10);
    EXPECT_EQ(build, 0);
    // Each of the three pointers is optional: all may be null, or just some, and those given are
    // still filled in.
    version(nullptr, nullptr, nullptr);
    int onlyMinor = 0;
    version(nullptr, &onlyMinor, nullptr);
    EXPECT_EQ(onlyMinor, 10);
    EXPECT_EQ(charset(), 1);
}

TEST_F(Exports, HandlesThatAreNullOrWereNeverMadeAreRefused)
{
    auto status = Find<int64_t (*)(VANTORcontrol_context*)>("VANTORcontrol_status");
    auto reload = Find<int (*)(VANTORcontrol_context*, int, wchar_t**)>("VANTORcontrol_reload");
    auto reloadLabView = Find<int (*)(VANTORcontrol_context*, VANTORcontrol_LStrArrayHandle)>("VANTORcontrol_reload_LabView");
    auto deinit = Find<int (*)(VANTORcontrol_context*)>("VANTORcontrol_deinit");
    auto window = Find<VANTORcontrol_HWND (*)(VANTORcontrol_context*, VANTORcontrol_HWND)>("VANTORcontrol_set_main_window");
    auto initLabView = Find<VANTORcontrol_context* (*)(VANTORcontrol_LStrArrayHandle)>("VANTORcontrol_init_LabView");
    // Stops before the first call, since calling a null function pointer would take down the whole
    // test program instead of failing this one test.
    ASSERT_TRUE(status && reload && reloadLabView && deinit && window && initLabView);

    // Memory that holds anything but a context: it must not be read as one.
    std::vector<unsigned char> garbage(4096, 0xA5);
    // The block is real, readable memory, so a library that took it for a context could read
    // nonsense from it and answer something other than the refusal expected below.
    auto* bogus = reinterpret_cast<VANTORcontrol_context*>(garbage.data());
    // The window function refuses with the handle value -1, which can be told apart from the null
    // window passed in.
    const VANTORcontrol_HWND invalid = reinterpret_cast<VANTORcontrol_HWND>(static_cast<intptr_t>(-1));
    // Both elements of a braced list in a range for need the same type, hence the cast of nullptr.
    for (VANTORcontrol_context* handle : {static_cast<VANTORcontrol_context*>(nullptr), bogus}) {
        EXPECT_EQ(status(handle), -1);
        EXPECT_EQ(reload(handle, 0, nullptr), -1);
        EXPECT_EQ(reloadLabView(handle, nullptr), -1);
        EXPECT_EQ(deinit(handle), -1);
        EXPECT_EQ(window(handle, nullptr), invalid);
    }
    // Takes no context; here it is the missing argument array that is refused, with a null
    // context.
    EXPECT_EQ(initLabView(nullptr), nullptr);
}

// What each export that takes a context answers for a handle that is null or was never made,
// called through its address as a host would. Operations answer -1; the state words, the
// positions, the distance and the settings setters answer 0.
TEST_F(Exports, EveryOperationRefusesHandlesThatAreNullOrWereNeverMade)
{
    using Handle = VANTORcontrol_context*;
    struct Row {
        const char* name;
        // Results of type int, int64_t and double all come back as double so that one table can
        // hold them; the expected 0 and -1 are exact in that type.
        std::function<double(Exports&, Handle)> call;
        double expected;
    };
    // These helpers build a row's call from a name. The returned lambda copies the pointer to the
    // name, which stays valid because it is a string literal, and looks the export up when it is
    // called, not when the table is built.
    const auto plain = [](const char* name) {
        return [name](Exports& self, Handle h) -> double { return self.Find<int (*)(Handle)>(name)(h); };
    };
    const auto withDouble = [](const char* name) {
        return [name](Exports& self, Handle h) -> double { return self.Find<int (*)(Handle, double)>(name)(h, 10.0); };
    };
    // One signature serves the preshoot and shoot exports of all four axes; the values are
    // ordinary ones, so that the handle is the reason for the refusal.
    const auto sync = [](const char* name) {
        return [name](Exports& self, Handle h) -> double {
            return self.Find<int (*)(Handle, int, double, double)>(name)(h, 1, 1.0, 0.5);
        };
    };
    const auto getter = [](const char* name) {
        return [name](Exports& self, Handle h) -> double { return self.Find<double (*)(Handle)>(name)(h); };
    };
    // Passes 2.0 so that a setter which merely echoed its argument would differ from the expected
    // 0.
    const auto setter = [](const char* name) {
        return [name](Exports& self, Handle h) -> double { return self.Find<double (*)(Handle, double)>(name)(h, 2.0); };
    };
    // An array and not a literal pointer, because the export takes a writable wchar_t*. The row
    // captures it by reference, so it has to outlive the table; the last line of the test checks
    // that the refused calls left it alone.
    wchar_t scriptLine[] = L"1 10\n";
    // Rows with their own lambda spell the name twice, once for the coverage count and once for
    // the call. The two must agree, or the count vouches for an export that was not called.
    const std::vector<Row> rows = {
        {"VANTORcontrol_cmd_run", plain("VANTORcontrol_cmd_run"), -1},
        {"VANTORcontrol_cmd_run_endless", plain("VANTORcontrol_cmd_run_endless"), -1},
        {"VANTORcontrol_cmd_run_sync", plain("VANTORcontrol_cmd_run_sync"), -1},
        {"VANTORcontrol_cmd_break", plain("VANTORcontrol_cmd_break"), -1},
        {"VANTORcontrol_cmd_resume", plain("VANTORcontrol_cmd_resume"), -1},
        {"VANTORcontrol_cmd_abort", plain("VANTORcontrol_cmd_abort"), -1},
        {"VANTORcontrol_scr_clear", plain("VANTORcontrol_scr_clear"), -1},
        {"VANTORcontrol_scr_load",
         [](Exports& self, Handle h) -> double {
             return self.Find<int (*)(Handle, const wchar_t*)>("VANTORcontrol_scr_load")(h, L"script.txt");
         },
         -1},
        {"VANTORcontrol_scr_save",
         [](Exports& self, Handle h) -> double {
             // The folder does not exist, so even a save that was wrongly carried out would leave
             // no file behind.
             return self.Find<int (*)(Handle, const wchar_t*)>("VANTORcontrol_scr_save")(h, L"/nonexistent/script.txt");
         },
         -1},
        {"VANTORcontrol_scr_add",
         [&scriptLine](Exports& self, Handle h) -> double {
             return self.Find<int (*)(Handle, wchar_t*)>("VANTORcontrol_scr_add")(h, scriptLine);
         },
         -1},
        {"VANTORcontrol_op_h_angle", withDouble("VANTORcontrol_op_h_angle"), -1},
        {"VANTORcontrol_op_v_angle", withDouble("VANTORcontrol_op_v_angle"), -1},
        {"VANTORcontrol_op_x_slide", withDouble("VANTORcontrol_op_x_slide"), -1},
        {"VANTORcontrol_op_y_slide", withDouble("VANTORcontrol_op_y_slide"), -1},
        {"VANTORcontrol_op_z_slide", withDouble("VANTORcontrol_op_z_slide"), -1},
        {"VANTORcontrol_op_sync_h_angle",
         [](Exports& self, Handle h) -> double {
             return self.Find<int (*)(Handle, int, int, double)>("VANTORcontrol_op_sync_h_angle")(h, 0, 2, 90.0);
         },
         -1},
        {"VANTORcontrol_op_sync_v_angle",
         [](Exports& self, Handle h) -> double {
             return self.Find<int (*)(Handle, int, int, double)>("VANTORcontrol_op_sync_v_angle")(h, 0, 2, 90.0);
         },
         -1},
        {"VANTORcontrol_op_h_reference", plain("VANTORcontrol_op_h_reference"), -1},
        {"VANTORcontrol_op_v_reference", plain("VANTORcontrol_op_v_reference"), -1},
        {"VANTORcontrol_op_x_reference", plain("VANTORcontrol_op_x_reference"), -1},
        {"VANTORcontrol_op_y_reference", plain("VANTORcontrol_op_y_reference"), -1},
        {"VANTORcontrol_op_z_reference", plain("VANTORcontrol_op_z_reference"), -1},
        {"VANTORcontrol_op_wait",
         [](Exports& self, Handle h) -> double {
             // The largest unsigned value: it has to pass through the call without turning the
             // refusal into a wait.
             return self.Find<int (*)(Handle, unsigned)>("VANTORcontrol_op_wait")(h, 0xFFFFFFFFu);
         },
         -1},
        {"VANTORcontrol_op_wait_recover",
         [](Exports& self, Handle h) -> double {
             return self.Find<int (*)(Handle, int)>("VANTORcontrol_op_wait_recover")(h, 100);
         },
         -1},
        {"VANTORcontrol_op_preshoot", plain("VANTORcontrol_op_preshoot"), -1},
        {"VANTORcontrol_op_shoot", plain("VANTORcontrol_op_shoot"), -1},
        {"VANTORcontrol_op_release", plain("VANTORcontrol_op_release"), -1},
        {"VANTORcontrol_op_focus_pos",
         [](Exports& self, Handle h) -> double {
             return self.Find<int (*)(Handle, unsigned)>("VANTORcontrol_op_focus_pos")(h, 10);
         },
         -1},
        {"VANTORcontrol_op_message",
         [](Exports& self, Handle h) -> double {
             return self.Find<int (*)(Handle, const char*)>("VANTORcontrol_op_message")(h, "text");
         },
         -1},
        {"VANTORcontrol_op_raw_cmd",
         [](Exports& self, Handle h) -> double {
             return self.Find<int (*)(Handle, int, const char*)>("VANTORcontrol_op_raw_cmd")(h, 1, "p");
         },
         -1},
        {"VANTORcontrol_goto",
         [](Exports& self, Handle h) -> double {
             return self.Find<int (*)(Handle, double, double)>("VANTORcontrol_goto")(h, 10.0, 10.0);
         },
         -1},
        {"VANTORcontrol_acquire", plain("VANTORcontrol_acquire"), -1},
        {"VANTORcontrol_cmd_park", plain("VANTORcontrol_cmd_park"), -1},
        {"VANTORcontrol_h_pos", getter("VANTORcontrol_h_pos"), 0},
        {"VANTORcontrol_v_pos", getter("VANTORcontrol_v_pos"), 0},
        {"VANTORcontrol_x_pos", getter("VANTORcontrol_x_pos"), 0},
        {"VANTORcontrol_y_pos", getter("VANTORcontrol_y_pos"), 0},
        {"VANTORcontrol_z_pos", getter("VANTORcontrol_z_pos"), 0},
        {"VANTORcontrol_op_sync_h_preshoot", sync("VANTORcontrol_op_sync_h_preshoot"), -1},
        {"VANTORcontrol_op_sync_h_shoot", sync("VANTORcontrol_op_sync_h_shoot"), -1},
        {"VANTORcontrol_op_sync_x_preshoot", sync("VANTORcontrol_op_sync_x_preshoot"), -1},
        {"VANTORcontrol_op_sync_x_shoot", sync("VANTORcontrol_op_sync_x_shoot"), -1},
        {"VANTORcontrol_op_sync_y_preshoot", sync("VANTORcontrol_op_sync_y_preshoot"), -1},
        {"VANTORcontrol_op_sync_y_shoot", sync("VANTORcontrol_op_sync_y_shoot"), -1},
        {"VANTORcontrol_op_sync_z_preshoot", sync("VANTORcontrol_op_sync_z_preshoot"), -1},
        {"VANTORcontrol_op_sync_z_shoot", sync("VANTORcontrol_op_sync_z_shoot"), -1},
        {"VANTORcontrol_sync_h_pos",
         [](Exports& self, Handle h) -> double { return self.Find<int (*)(Handle, unsigned)>("VANTORcontrol_sync_h_pos")(h, 1); },
         -1},
        {"VANTORcontrol_sync_v_pos",
         [](Exports& self, Handle h) -> double { return self.Find<int (*)(Handle, unsigned)>("VANTORcontrol_sync_v_pos")(h, 1); },
         -1},
        {"VANTORcontrol_rc_goleft", plain("VANTORcontrol_rc_goleft"), -1},
        {"VANTORcontrol_rc_goright", plain("VANTORcontrol_rc_goright"), -1},
        {"VANTORcontrol_rc_goup", plain("VANTORcontrol_rc_goup"), -1},
        {"VANTORcontrol_rc_godown", plain("VANTORcontrol_rc_godown"), -1},
        {"VANTORcontrol_rc_halt", plain("VANTORcontrol_rc_halt"), -1},
        {"VANTORcontrol_rc_abort", plain("VANTORcontrol_rc_abort"), -1},
        {"VANTORcontrol_rc_set_zero", plain("VANTORcontrol_rc_set_zero"), -1},
        {"VANTORcontrol_rc_state", plain("VANTORcontrol_rc_state"), 0},
        {"VANTORcontrol_servo",
         [](Exports& self, Handle h) -> double { return self.Find<int (*)(Handle, int)>("VANTORcontrol_servo")(h, 4); },
         -1},
        {"VANTORcontrol_servo_state", plain("VANTORcontrol_servo_state"), 0},
        {"VANTORcontrol_device_feature",
         [](Exports& self, Handle h) -> double {
             return self.Find<int (*)(Handle, unsigned)>("VANTORcontrol_device_feature")(h, VANTORCONTROL_FEATURE_H_DRIVE);
         },
         -1},
        {"VANTORcontrol_device_feature_present",
         [](Exports& self, Handle h) -> double {
             return self.Find<int (*)(Handle, unsigned)>("VANTORcontrol_device_feature_present")(h, VANTORCONTROL_FEATURE_H_DRIVE);
         },
         -1},
        {"VANTORcontrol_device_info",
         [](Exports& self, Handle h) -> double {
             char buffer[64];
             // The size goes along with the buffer; its contents are not looked at, as just the
             // answer to the bad handle counts here.
             return self.Find<int (*)(Handle, unsigned, unsigned, void*, unsigned)>("VANTORcontrol_device_info")(
                 h, 1, 1, buffer, sizeof buffer);
         },
         -1},
        {"VANTORcontrol_device_busy_state",
         [](Exports& self, Handle h) -> double {
             // The widest integer result in the table. The conversion to double is exact for -1,
             // though it would not be for large status words.
             return double(self.Find<int64_t (*)(Handle)>("VANTORcontrol_device_busy_state")(h));
         },
         -1},
        {"VANTORcontrol_battery_state", plain("VANTORcontrol_battery_state"), -1},
        {"VANTORcontrol_set_time_recover", setter("VANTORcontrol_set_time_recover"), 0},
        {"VANTORcontrol_set_time_preshot", setter("VANTORcontrol_set_time_preshot"), 0},
        {"VANTORcontrol_set_time_exposure", setter("VANTORcontrol_set_time_exposure"), 0},
        {"VANTORcontrol_set_global_speed", setter("VANTORcontrol_set_global_speed"), 0},
        {"VANTORcontrol_set_h_speed", setter("VANTORcontrol_set_h_speed"), 0},
        {"VANTORcontrol_set_v_speed", setter("VANTORcontrol_set_v_speed"), 0},
        {"VANTORcontrol_set_x_speed", setter("VANTORcontrol_set_x_speed"), 0},
        {"VANTORcontrol_set_y_speed", setter("VANTORcontrol_set_y_speed"), 0},
        {"VANTORcontrol_set_z_speed", setter("VANTORcontrol_set_z_speed"), 0},
        {"VANTORcontrol_distance", getter("VANTORcontrol_distance"), 0},
        {"VANTORcontrol_distance_coord",
         [](Exports& self, Handle h) -> double {
             double a = 0, e = 0, d = 0;
             // The three output variables are there to make the call valid; whether a refused call
             // writes to them is not checked.
             return self.Find<int (*)(Handle, double*, double*, double*)>("VANTORcontrol_distance_coord")(h, &a, &e, &d);
         },
         -1},
        {"VANTORcontrol_pointer_orientation",
         [](Exports& self, Handle h) -> double {
             double x = 0, y = 0;
             return self.Find<int (*)(Handle, double*, double*)>("VANTORcontrol_pointer_orientation")(h, &x, &y);
         },
         -1},
        {"VANTORcontrol_pointer_enable",
         [](Exports& self, Handle h) -> double {
             return self.Find<int (*)(Handle, bool)>("VANTORcontrol_pointer_enable")(h, true);
         },
         -1},
        {"VANTORcontrol_pointer_enabled", plain("VANTORcontrol_pointer_enabled"), -1},
        {"VANTORcontrol_iris_close", plain("VANTORcontrol_iris_close"), -1},
        {"VANTORcontrol_iris_set", withDouble("VANTORcontrol_iris_set"), -1},
        {"VANTORcontrol_iris_get", getter("VANTORcontrol_iris_get"), -1},
    };
    // Every export of the interface that takes a context is in the table.
    std::set<std::string> covered;
    // Names go into a set, so a row entered twice cannot make up for one that is missing.
    for (const Row& row : rows)
        covered.insert(row.name);
    // The ten left out are the first ten of the list: version, charset, the three initialisations,
    // the two reloads, deinit, status and set_main_window, most of which the tests above call.
    // With 90 exports that leaves 80 rows. A new export needs a row here, or a larger number if it
    // does not belong in the table.
    EXPECT_EQ(covered.size(), std::size(kExports) - 10);

    std::vector<unsigned char> garbage(4096, 0xA5);
    auto* bogus = reinterpret_cast<Handle>(garbage.data());
    for (const Row& row : rows) {
        // Fatal on purpose: the calls below go through the looked-up pointer without checking it.
        ASSERT_NE(dlsym(m_library, row.name), nullptr) << row.name;
        // Exact comparison of doubles is fine here because the refusals are fixed whole numbers,
        // not computed values.
        EXPECT_EQ(row.call(*this, nullptr), row.expected) << row.name << " with a null handle";
        EXPECT_EQ(row.call(*this, bogus), row.expected) << row.name << " with a handle never made";
    }
    // Runs after both rounds of calls, so it covers the null handle and the one never made.
    EXPECT_STREQ(scriptLine, L"1 10\n");
}

}  // namespace
