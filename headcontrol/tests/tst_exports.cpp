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
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

// The exports this library has today; the next ones join this list as they come.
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
};

// The defined global symbols of the dynamic symbol table, and the SONAME, of an ELF64 file.
struct DynamicInfo {
    std::set<std::string> defined;
    std::string soname;
};

bool ReadDynamicInfo(const std::string& path, DynamicInfo& info)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() < sizeof(Elf64_Ehdr))
        return false;
    Elf64_Ehdr header;
    std::memcpy(&header, file.data(), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
        return false;
    const auto section = [&](size_t index, Elf64_Shdr& out) {
        const size_t at = header.e_shoff + index * header.e_shentsize;
        if (index >= header.e_shnum || at + sizeof out > file.size())
            return false;
        std::memcpy(&out, file.data() + at, sizeof out);
        return true;
    };
    const auto text = [&](const Elf64_Shdr& strings, size_t offset) {
        const size_t at = strings.sh_offset + offset;
        return at < file.size() ? std::string(file.data() + at, strnlen(file.data() + at, file.size() - at)) : std::string();
    };
    bool found = false;
    for (size_t i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr dynamic;
        Elf64_Shdr strings;
        if (!section(i, dynamic) || !section(dynamic.sh_link, strings))
            continue;
        if (dynamic.sh_type == SHT_DYNSYM) {
            found = true;
            for (size_t at = dynamic.sh_offset; at + sizeof(Elf64_Sym) <= dynamic.sh_offset + dynamic.sh_size; at += sizeof(Elf64_Sym)) {
                Elf64_Sym symbol;
                std::memcpy(&symbol, file.data() + at, sizeof symbol);
                const unsigned binding = ELF64_ST_BIND(symbol.st_info);
                if (symbol.st_shndx != SHN_UNDEF && (binding == STB_GLOBAL || binding == STB_WEAK))
                    info.defined.insert(text(strings, symbol.st_name));
            }
        } else if (dynamic.sh_type == SHT_DYNAMIC) {
            for (size_t at = dynamic.sh_offset; at + sizeof(Elf64_Dyn) <= dynamic.sh_offset + dynamic.sh_size; at += sizeof(Elf64_Dyn)) {
                Elf64_Dyn entry;
                std::memcpy(&entry, file.data() + at, sizeof entry);
                if (entry.d_tag == DT_SONAME)
                    info.soname = text(strings, entry.d_un.d_val);
            }
        }
    }
    return found;
}

class Exports : public testing::Test {
protected:
    void SetUp() override
    {
        // Kept loaded: the library's list of contexts is never destroyed (a host may pass a handle
        // at any time), so unloading it would leave that list behind.
        m_library = dlopen(VANTORCONTROL_LIBRARY, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        ASSERT_NE(m_library, nullptr) << dlerror();
    }
    void TearDown() override
    {
        if (m_library)
            dlclose(m_library);
    }

    template <class Function>
    Function Find(const char* name)
    {
        return reinterpret_cast<Function>(dlsym(m_library, name));
    }

    void* m_library = nullptr;
};

TEST_F(Exports, EveryExportIsFoundByName)
{
    for (const char* name : kExports)
        EXPECT_NE(dlsym(m_library, name), nullptr) << name;
}

TEST_F(Exports, OnlyTheInterfaceIsExportedUnderItsSoname)
{
    DynamicInfo info;
    ASSERT_TRUE(ReadDynamicInfo(VANTORCONTROL_LIBRARY, info));
    EXPECT_EQ(info.soname, "libVANTORcontrol.so.1");
    const std::set<std::string> expected(std::begin(kExports), std::end(kExports));
    EXPECT_EQ(info.defined, expected);
}

TEST_F(Exports, VersionAndCharacterSet)
{
    auto version = Find<void (*)(int*, int*, int*)>("VANTORcontrol_version");
    auto charset = Find<int (*)()>("VANTORcontrol_charset");
    ASSERT_TRUE(version && charset);
    int major = 0, minor = 0, build = -1;
    version(&major, &minor, &build);
    EXPECT_EQ(major, 1);
    EXPECT_EQ(minor, 10);
    EXPECT_EQ(build, 0);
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
    ASSERT_TRUE(status && reload && reloadLabView && deinit && window && initLabView);

    // Memory that holds anything but a context: it must not be read as one.
    std::vector<unsigned char> garbage(4096, 0xA5);
    auto* bogus = reinterpret_cast<VANTORcontrol_context*>(garbage.data());
    const VANTORcontrol_HWND invalid = reinterpret_cast<VANTORcontrol_HWND>(static_cast<intptr_t>(-1));
    for (VANTORcontrol_context* handle : {static_cast<VANTORcontrol_context*>(nullptr), bogus}) {
        EXPECT_EQ(status(handle), -1);
        EXPECT_EQ(reload(handle, 0, nullptr), -1);
        EXPECT_EQ(reloadLabView(handle, nullptr), -1);
        EXPECT_EQ(deinit(handle), -1);
        EXPECT_EQ(window(handle, nullptr), invalid);
    }
    EXPECT_EQ(initLabView(nullptr), nullptr);
}

}  // namespace
