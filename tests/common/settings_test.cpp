/*
 * Tests the ini reader and writer and the registry helpers, all inside a temporary environment.
 * Ini values are trimmed on write, section and key names match in any case, and a read never
 * creates the file. Failed ini writes are reported through the prompter only once, and a failed
 * write leaves the earlier file as it was. WriteRegValue writes only into a key that already
 * exists. GetKeyValue returns a value by its type and size, and the string helpers act on a key
 * that is already open.
 */
#include "common/settings.h"

#include <filesystem>

#include "common/state.h"
#include "support/file_size_limit.h"
#include "support/scripted_prompter.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using namespace corvane;
using testsupport::readFile;
using testsupport::TempEnv;
using testsupport::writeFile;

class SettingsTest : public TempEnv {
 protected:
  // Each test's ini lies in its own temporary app folder.
  std::string ini() const { return appFolder() + "corvane.ini"; }
  const std::string runOnce = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
};

TEST_F(SettingsTest, IniValuesAreTrimmedKeptWholeAndNeverCreatedByAReadOrLost) {
  // Reading from a missing file gives an empty value and does not create the file.
  EXPECT_EQ(ReadIniValue("options", "polling", ini()), "");
  EXPECT_FALSE(fs::exists(ini()));

  // Leading and trailing blanks are trimmed, an empty value still writes its key, and a trailing
  // CRLF is dropped, so the 300-character value is kept whole.
  WriteIniValue("options", "out_folder", "  /music/out  ", ini());
  WriteIniValue("options", "polling", "", ini());
  std::string switches(300, 'b');
  WriteIniValue("encoder", "lame_switches", switches + "\r\n", ini());
  EXPECT_EQ(readFile(ini()), "[options]\r\nout_folder=/music/out\r\npolling=\r\n"
                             "[encoder]\r\nlame_switches=" + switches + "\r\n");
  EXPECT_EQ(ReadIniValue("options", "out_folder", ini()), "/music/out");
  EXPECT_EQ(ReadIniValue("options", "polling", ini()), "");
  // Section and key are found whatever their case.
  EXPECT_EQ(ReadIniValue("Encoder", "LAME_SWITCHES", ini()), switches);
}

// Settings that cannot be saved are told, once: a save writes many keys, and
// each would fail alike.
TEST_F(SettingsTest, SettingsThatCannotBeSavedAreToldOnce) {
  resetState();
  testsupport::ScriptedPrompter prompter;
  WriteIniValue("options", "polling", "1", ini());
  EXPECT_TRUE(prompter.boxes().empty()) << "a write that works is not told";

  const std::string lost = appFolder() + "nofolder/corvane.ini";
  // A single OK answer is queued: three failed writes are expected to raise only one box.
  prompter.answerBox(platform::Answer::OK);
  // A write into a folder that does not exist fails. This one raises the box, and the next is not
  // told.
  WriteIniValue("options", "close_end", "1", lost);
  WriteIniValue("options", "make_pl", "1", lost);
  {
    // Room for less than the file: as on a full disk.
    testsupport::FileSizeLimit full(8);
    WriteIniValue("options", "tool_tips", "1", ini());
  }
  ASSERT_EQ(prompter.boxes().size(), 1u);
  const testsupport::PromptRecord box = prompter.boxes()[0];
  EXPECT_EQ(box.title, "Settings not saved");
  EXPECT_EQ(box.icon, platform::Icon::Exclamation);
  // The text names the path of the first failure and the system's error text.
  EXPECT_EQ(box.text, "Could not save the settings in\r\n" + lost +
                          "\r\nNo such file or directory\r\n\r\n"
                          "Settings changed now are lost when the program ends.");
  EXPECT_EQ(readFile(ini()), "[options]\r\npolling=1\r\n") << "the file stays as it was";
  EXPECT_FALSE(fs::exists(lost));
  resetState();
}

TEST_F(SettingsTest, WriteRegValueNeverCreatesTheKey) {
  // The key does not exist yet, so the write does nothing. GetKeyValue then returns false and
  // clears out.
  WriteRegValue(HKEY_CURRENT_USER, runOnce, "Corvane", "\"/app/corvane\"");
  std::string out = "untouched";
  EXPECT_FALSE(GetKeyValue(HKEY_CURRENT_USER, runOnce, "Corvane", out));
  EXPECT_EQ(out, "");
  // The key is still absent after the write, so it was not created.
  EXPECT_FALSE(platform::regOpenKey(HKEY_CURRENT_USER, runOnce, platform::RegAccess::Read));

  ASSERT_TRUE(platform::regCreateKey(HKEY_CURRENT_USER, runOnce));
  WriteRegValue(HKEY_CURRENT_USER, runOnce, "Corvane", "\"/app/corvane\"");
  auto key = platform::regOpenKey(HKEY_CURRENT_USER, runOnce, platform::RegAccess::Read);
  ASSERT_TRUE(key);
  // The value is looked up by a name of another case than the one it was written under.
  auto value = platform::regQueryValue(*key, "corvane");
  ASSERT_TRUE(value);
  EXPECT_EQ(value->type, platform::REG_SZ);
  // 14 characters plus one NUL make the 15 bytes that are stored.
  EXPECT_EQ(value->data, std::string("\"/app/corvane\"\0", 15)) << "ends with one NUL";
}

// A REG_SZ of up to 1023 characters is returned without its NUL, and 1024 or more fails and clears
// out. A DWORD is read little-endian as a decimal: 0x0000010A is 266. Other types succeed but
// leave out as passed. The key path matches in any case.
TEST_F(SettingsTest, GetKeyValueByTypeAndSize) {
  auto key = platform::regCreateKey(HKEY_LOCAL_MACHINE, "Software\\Corvane");
  ASSERT_TRUE(key);
  struct Case {
    const char* name;
    platform::RegValue value;
    bool ok;
    std::string out;
  } cases[] = {
      {"Text", {platform::REG_SZ, std::string("C:\\msinfo32.exe\0", 16)}, true, "C:\\msinfo32.exe"},
      {"NoNul", {platform::REG_SZ, "abc"}, true, "abc"},
      {"Fits", {platform::REG_SZ, std::string(1023, 'x') + '\0'}, true, std::string(1023, 'x')},
      {"TooLong", {platform::REG_SZ, std::string(1024, 'x') + '\0'}, false, ""},
      {"Huge", {platform::REG_SZ, std::string(1999, 'x') + '\0'}, false, ""},
      {"Number", {platform::REG_DWORD, std::string("\x0a\x01\x00\x00", 4)}, true, "266"},
      {"Big", {platform::REG_DWORD, "\xff\xff\xff\xff"}, true, "4294967295"},
      {"Expand", {platform::REG_EXPAND_SZ, std::string("%x%\0", 4)}, true, "as passed"},
      {"Binary", {platform::REG_BINARY, "\x01"}, true, "as passed"},
  };
  for (const auto& c : cases) ASSERT_TRUE(platform::regSetValue(*key, c.name, c.value));
  for (const auto& c : cases) {
    std::string out = "as passed";
    EXPECT_EQ(GetKeyValue(HKEY_LOCAL_MACHINE, "software\\corvane", c.name, out), c.ok) << c.name;
    EXPECT_EQ(out, c.out) << c.name;
  }
  std::string out = "as passed";
  // A missing value returns false and clears out.
  EXPECT_FALSE(GetKeyValue(HKEY_LOCAL_MACHINE, "Software\\Corvane", "Missing", out));
  EXPECT_EQ(out, "");
}

TEST_F(SettingsTest, StringValuesOfAnOpenKey) {
  auto key = platform::regCreateKey(HKEY_CLASSES_ROOT, "cdafile\\shell\\Rip\\Command");
  ASSERT_TRUE(key);
  // An empty name sets the key's unnamed default value.
  EXPECT_TRUE(RegSetStringValue(*key, "", "/app/corvane \"%1\""));
  // A REG_SZ with a NUL inside is read up to the first NUL, which gives "ab".
  ASSERT_TRUE(platform::regSetValue(*key, "Inner", {platform::REG_SZ, std::string("ab\0cd\0", 6)}));
  ASSERT_TRUE(platform::regSetValue(*key, "Expand", {platform::REG_EXPAND_SZ, std::string("x\0", 2)}));
  // Values that are not REG_SZ, and missing ones, make RegQueryStringValue return false and leave
  // out unchanged.
  ASSERT_TRUE(platform::regSetValue(*key, "Number", {platform::REG_DWORD, std::string("\1\0\0\0", 4)}));

  struct Case {
    const char* name;
    bool ok;
    std::string out;
  } cases[] = {
      {"", true, "/app/corvane \"%1\""},
      {"Inner", true, "ab"},
      {"Expand", false, "unchanged"},
      {"Number", false, "unchanged"},
      {"Missing", false, "unchanged"},
  };
  for (const auto& c : cases) {
    std::string out = "unchanged";
    EXPECT_EQ(RegQueryStringValue(*key, c.name, out), c.ok) << c.name;
    EXPECT_EQ(out, c.out) << c.name;
  }

  // The key is opened for reading only, so setting a value on it fails.
  auto readOnly = platform::regOpenKey(HKEY_CLASSES_ROOT, "cdafile", platform::RegAccess::Read);
  ASSERT_TRUE(readOnly);
  EXPECT_FALSE(RegSetStringValue(*readOnly, "", "x"));
}
