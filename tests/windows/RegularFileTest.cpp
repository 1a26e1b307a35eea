#include "audio/RegularFile.h"
#include "tests/windows/TempFolder.h"

#include <gtest/gtest.h>

#include <QFile>

#include <windows.h>

#include <cctype>
#include <cerrno>
#include <string>

namespace {

using Kind = RegularFile::Kind;

struct Case {
    const char* Name;
    Kind Is;
};

// The test's name: the file name with only letters and digits kept.
std::string NameOf(const ::testing::TestParamInfo<Case>& info) {
    std::string name;
    for (const char* c = info.param.Name; *c != '\0'; ++c) {
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    }
    return name + "_" + std::to_string(info.index);
}

// Names Windows takes for devices, with or without a folder or extension, and the device
// namespace: refused before anything is opened, so none can block or read a console.
class DeviceNames : public ::testing::TestWithParam<Case> {};

TEST_P(DeviceNames, AreRefusedWithoutOpening) {
    const RegularFile::Opened opened = RegularFile::Open(QString::fromUtf8(GetParam().Name));
    EXPECT_EQ(opened.Is, GetParam().Is);
    EXPECT_LT(opened.Fd.Get(), 0);
}

INSTANTIATE_TEST_SUITE_P(Windows, DeviceNames,
                         ::testing::Values(Case{"NUL", Kind::Device}, Case{"con", Kind::Device},
                                           Case{"nul.wav", Kind::Device},
                                           Case{"C:\\tones\\AUX.wav", Kind::Device},
                                           Case{"COM1.wav", Kind::Device},
                                           Case{"lpt9", Kind::Device}, Case{"CONIN$", Kind::Device},
                                           Case{"\\\\.\\C:", Kind::Device},
                                           Case{"//./PhysicalDrive0", Kind::Device},
                                           Case{"\\\\.\\pipe\\anything", Kind::Pipe},
                                           Case{"\\\\?\\GLOBALROOT\\Device\\Null", Kind::Device}),
                         NameOf);

TEST(RegularFile, ARegularFileOpensWithItsLength) {
    TempFolder folder;
    QFile file(folder.Path("1st.wav"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("RIFF\0\0\0\0WAVE", 12);
    file.close();

    const RegularFile::Opened opened = RegularFile::Open(folder.Path("1st.wav"));
    EXPECT_EQ(opened.Is, Kind::Regular);
    EXPECT_GE(opened.Fd.Get(), 0);
    EXPECT_EQ(opened.Length, 12);
    // Names that merely begin like a device are files like any other.
    QFile console(folder.Path("console.wav"));
    ASSERT_TRUE(console.open(QIODevice::WriteOnly));
    console.close();
    EXPECT_EQ(RegularFile::Open(folder.Path("console.wav")).Is, Kind::Regular);
}

TEST(RegularFile, AFolderAndAMissingFileAreToldApart) {
    TempFolder folder;
    EXPECT_EQ(RegularFile::Open(folder.Path()).Is, Kind::Folder);
    const RegularFile::Opened missing = RegularFile::Open(folder.Path("6th.wav"));
    EXPECT_EQ(missing.Is, Kind::OpenFailed);
    EXPECT_EQ(missing.Error, ENOENT);
}

// A pipe server that waits for a client: opening its name must neither block nor succeed.
TEST(RegularFile, ANamedPipeIsRefused) {
    const wchar_t* name = L"\\\\.\\pipe\\guitar-tuner-test-pipe";
    HANDLE server =
        ::CreateNamedPipeW(name, PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE, 1, 4096, 4096, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    EXPECT_EQ(RegularFile::Open(QString::fromWCharArray(name)).Is, Kind::Pipe);
    ::CloseHandle(server);
}

}  // namespace
