/*
 * Checks the registry that is kept as REGEDIT4 text files, one per root key, under the Windows
 * folder of the temporary environment TempEnv provides. Each test either sets values through
 * regCreateKey and regSetValue and compares the file's exact bytes, or writes a file by hand and
 * reads it through regOpenKey, regQueryValue and the listing calls. Key and value names match
 * without regard to case. Lines that do not parse give no value but stay in the file when a change
 * rewrites it, and the rewrite also adds the parent keys and moves some sections.
 */
#include "platform/registry.h"

#include <filesystem>

#include "support/test_env.h"

namespace fs = std::filesystem;
using namespace platform;
using testsupport::readFile;
using testsupport::TempEnv;
using testsupport::writeFile;
using Names = std::vector<std::string>;

class RegistryTest : public TempEnv {
 protected:
  // HKEY_CLASSES_ROOT keys are read from this file too, under Software\Classes, as
  // ReadsHandWrittenFiles shows.
  std::string hklm() const { return windowsFolder() + "registry/HKLM.reg"; }
};

TEST_F(RegistryTest, EveryTypeSurvivesTheFile) {
  // String data carries its terminating NUL. A REG_SZ that ends in exactly one NUL and holds no CR
  // or LF is written quoted, with quotes and backslashes escaped. Other REG_SZ data falls back to
  // hex(1), and REG_EXPAND_SZ and type 7 are written as hex(n). A four-byte DWORD is written as
  // dword: with its little-endian bytes reversed, so 0a 00 01 ff becomes ff01000a, and a DWORD of
  // any other length goes to hex(4).
  struct Case {
    std::string name;
    RegValue value;
    std::string line;  // the value's line in the file
  } cases[] = {
      {"", {REG_SZ, std::string("Corvane.cda\0", 12)}, "@=\"Corvane.cda\""},
      {"Cmd", {REG_SZ, std::string("\"C:\\corvane\" \"%1\"\0", 18)},
       "\"Cmd\"=\"\\\"C:\\\\corvane\\\" \\\"%1\\\"\""},
      {"Quote\"Name\\", {REG_SZ, std::string("\0", 1)}, "\"Quote\\\"Name\\\\\"=\"\""},
      {"Utf8", {REG_SZ, std::string("Caf\xC3\xA9\0", 6)}, "\"Utf8\"=\"Caf\xC3\xA9\""},
      {"Lines", {REG_SZ, std::string("a\r\nb\0", 5)}, "\"Lines\"=hex(1):61,0d,0a,62,00"},
      {"NoNul", {REG_SZ, "ab"}, "\"NoNul\"=hex(1):61,62"},
      {"InnerNul", {REG_SZ, std::string("a\0b\0", 4)}, "\"InnerNul\"=hex(1):61,00,62,00"},
      {"Path", {REG_EXPAND_SZ, std::string("%SystemRoot%\0", 13)},
       "\"Path\"=hex(2):25,53,79,73,74,65,6d,52,6f,6f,74,25,00"},
      {"Start", {REG_DWORD, std::string("\x0a\x00\x01\xff", 4)}, "\"Start\"=dword:ff01000a"},
      {"Short", {REG_DWORD, std::string("\x01\x02", 2)}, "\"Short\"=hex(4):01,02"},
      {"Blob", {REG_BINARY, std::string("\x00\xff\x10", 3)}, "\"Blob\"=hex:00,ff,10"},
      {"Empty", {REG_BINARY, ""}, "\"Empty\"=hex:"},
      {"Odd", {7, std::string("x\0\0", 3)}, "\"Odd\"=hex(7):78,00,00"},
  };
  // Creating Software\Corvane also creates its parent Software, which gets an empty section of its
  // own in the file.
  auto key = regCreateKey(HKEY_LOCAL_MACHINE, "Software\\Corvane");
  ASSERT_TRUE(key);
  for (const auto& c : cases) ASSERT_TRUE(regSetValue(*key, c.name, c.value)) << c.name;
  // Line ends are CRLF, a blank line follows the header and each key's section, and values keep
  // the order they were set in.
  std::string expected = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software]\r\n\r\n"
                         "[HKEY_LOCAL_MACHINE\\Software\\Corvane]\r\n";
  for (const auto& c : cases) expected += c.line + "\r\n";
  EXPECT_EQ(readFile(hklm()), expected + "\r\n");
  // The hex fallbacks must read back losslessly, data without a terminating NUL included.
  for (const auto& c : cases) {
    auto back = regQueryValue(*key, c.name);
    ASSERT_TRUE(back) << c.name;
    EXPECT_EQ(back->type, c.value.type) << c.name;
    EXPECT_EQ(back->data, c.value.data) << c.name;
  }
}

TEST_F(RegistryTest, ReadsHandWrittenFiles) {
  // A byte order mark, LF-only line ends, a hex value continued after a trailing backslash, a
  // malformed dword, an escaped backslash just before the closing quote, and a DWORD prefix in
  // capitals.
  writeFile(hklm(),
            "\xEF\xBB\xBFREGEDIT4\n\n"
            "[HKEY_CLASSES_ROOT\\.cda]\n"
            "@=\"cdafile\"\n"
            "\"Long\"=hex:01,02,\\\n"
            "  03,04\n"
            "\"Broken\"=dword:xyz\n"
            "\"Str\"=\"ends with \\\\\"\n"
            "\"Later\"=DWORD:0000000A\n");
  auto key = regOpenKey(HKEY_CLASSES_ROOT, ".CDA", RegAccess::Read);
  ASSERT_TRUE(key);
  // A quoted string reads back with its NUL terminator added.
  EXPECT_EQ(regQueryValue(*key, "")->data, std::string("cdafile\0", 8));
  // The name matches without regard to case, and the continued line joins 01,02 with 03,04.
  EXPECT_EQ(regQueryValue(*key, "long")->data, "\x01\x02\x03\x04");
  EXPECT_FALSE(regQueryValue(*key, "Broken"));
  EXPECT_EQ(regQueryValue(*key, "Str")->data, std::string("ends with \\\0", 12));
  // Names keep their spelling and order from the file, and Later, whose prefix is in capitals, is
  // not read as a value.
  EXPECT_EQ(regValueNames(*key), (Names{"", "Long", "Str"}));
  // The same key is reached through HKEY_LOCAL_MACHINE under Software\Classes, in any letter case.
  EXPECT_TRUE(regOpenKey(HKEY_LOCAL_MACHINE, "software\\classes\\.cda", RegAccess::Read));
}

TEST_F(RegistryTest, KeysAreOpenedCreatedListedAndDeleted) {
  EXPECT_FALSE(regOpenKey(HKEY_LOCAL_MACHINE, "Software\\Corvane", RegAccess::Read));
  // A failed open leaves no trace on disk, not even the registry folder.
  EXPECT_FALSE(fs::exists(windowsFolder() + "registry")) << "opening creates nothing";
  auto classes = regOpenKey(HKEY_CLASSES_ROOT, "", RegAccess::Write);
  ASSERT_TRUE(classes) << "HKEY_CLASSES_ROOT is there in a new hive";
  EXPECT_TRUE(regSubKeys(*classes).empty());

  auto verb = regCreateKey(HKEY_CLASSES_ROOT, "cdafile\\Shell\\Rip\\Command");
  ASSERT_TRUE(verb);
  // Differently cased names land in the same keys, so both verbs end up under one Shell key.
  ASSERT_TRUE(regCreateKey(HKEY_CLASSES_ROOT, "CDAFILE\\shell\\Encode"));
  ASSERT_TRUE(regCreateKey(HKEY_CURRENT_USER, "Software\\Microsoft"));
  // Leading and trailing backslashes in a path are ignored.
  auto shell = regOpenKey(HKEY_CLASSES_ROOT, "\\CdaFile\\Shell\\", RegAccess::Write);
  ASSERT_TRUE(shell);
  // Sub-keys are listed sorted, each spelled as it was first created.
  EXPECT_EQ(regSubKeys(*shell), (Names{"Encode", "Rip"}));
  EXPECT_EQ(regSubKeys(HKEY_CURRENT_USER), (Names{"Software"}));
  // The HKEY_CLASSES_ROOT keys made above live under HKEY_LOCAL_MACHINE\Software.
  EXPECT_EQ(regSubKeys(HKEY_LOCAL_MACHINE), (Names{"Software"}));
  EXPECT_TRUE(fs::exists(windowsFolder() + "registry/HKCU.reg"));

  ASSERT_TRUE(regSetValue(*verb, "", {REG_SZ, std::string("x\0", 2)}));
  EXPECT_TRUE(regDeleteValue(*verb, ""));
  // Deleting a value that is already gone reports failure.
  EXPECT_FALSE(regDeleteValue(*verb, ""));
  EXPECT_FALSE(regQueryValue(*verb, ""));

  auto readOnly = regOpenKey(*shell, "Rip\\Command", RegAccess::Read);
  ASSERT_TRUE(readOnly);
  // A key opened with RegAccess::Read refuses writes.
  EXPECT_FALSE(regSetValue(*readOnly, "", {REG_SZ, std::string("x\0", 2)}));

  EXPECT_FALSE(regDeleteKey(*shell, "Rip")) << "it has a sub-key";
  EXPECT_TRUE(regDeleteKey(*shell, "Rip\\Command"));
  EXPECT_TRUE(regDeleteKey(*shell, "rip"));
  EXPECT_EQ(regSubKeys(*shell), (Names{"Encode"}));
  // A handle to a deleted key can no longer take values.
  EXPECT_FALSE(regSetValue(*verb, "", {REG_SZ, std::string("x\0", 2)})) << "deleted key";

  EXPECT_TRUE(regDeleteTree(HKEY_CLASSES_ROOT, "cdafile"));
  EXPECT_FALSE(regOpenKey(HKEY_CLASSES_ROOT, "cdafile\\shell\\Encode", RegAccess::Read));
  // The whole tree went at once, so a second delete finds nothing, and another root's keys are
  // untouched.
  EXPECT_FALSE(regDeleteTree(HKEY_CLASSES_ROOT, "cdafile"));
  EXPECT_TRUE(regOpenKey(HKEY_CURRENT_USER, "Software\\Microsoft", RegAccess::Read));
}

TEST_F(RegistryTest, LinesThatDoNotParseAreSkippedAndKept) {
  // A type number too large for 64 bits and another too large for 32 bits, a negative dword, a
  // comment, a continuation into bad hex, and a name whose quote never closes.
  const std::string kept[] = {
      "\"Huge\"=hex(10000000000000000):0",
      "\"Wide\"=hex(100000000):01",
      "\"Word\"=dword:-0000001",
      "; a note",
      "\"Long\"=hex:01,\\",
      "  zz",
      "\"Unclosed=\"x\"",
  };
  std::string file = "REGEDIT4\r\n\r\nWindows Registry Editor Version 5.00\r\n"
                     "[HKEY_LOCAL_MACHINE\\Software\\Corvane]\r\n\"Before\"=\"1\"\r\n";
  for (const std::string& line : kept) file += line + "\r\n";
  file += "\"After\"=dword:00000002\r\n[-HKEY_LOCAL_MACHINE\\Software\\Old]\r\n\"x\"=\"y\"\r\n";
  writeFile(hklm(), file);

  auto key = regOpenKey(HKEY_LOCAL_MACHINE, "Software\\Corvane", RegAccess::Write);
  ASSERT_TRUE(key);
  // Only the lines that parse give values, and the value line under the deletion section does not
  // count for this key.
  EXPECT_EQ(regValueNames(*key), (Names{"Before", "After"}));
  EXPECT_EQ(regQueryValue(*key, "After")->data, std::string("\x02\0\0\0", 4));
  EXPECT_FALSE(regQueryValue(*key, "Huge"));

  ASSERT_TRUE(regSetValue(*key, "New", regStringValue("n")));
  // After the rewrite the header lines come first, then the deletion section with its line
  // unchanged, then the added Software parent. Corvane follows with its parsed values, the new one
  // appended, and after them the lines that did not parse.
  std::string expected =
      "REGEDIT4\r\n\r\nWindows Registry Editor Version 5.00\r\n"
      "[-HKEY_LOCAL_MACHINE\\Software\\Old]\r\n\"x\"=\"y\"\r\n\r\n"
      "[HKEY_LOCAL_MACHINE\\Software]\r\n\r\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Corvane]\r\n"
      "\"Before\"=\"1\"\r\n\"After\"=dword:00000002\r\n\"New\"=\"n\"\r\n";
  for (const std::string& line : kept) expected += line + "\r\n";
  EXPECT_EQ(readFile(hklm()), expected + "\r\n");
  ASSERT_TRUE(regSetValue(*key, "New", regStringValue("m")));
  // The new value keeps its length, so an equal size shows the kept lines are neither doubled nor
  // dropped by a second rewrite.
  EXPECT_EQ(readFile(hklm()).size(), expected.size() + 2) << "a second rewrite keeps them alike";
}

TEST_F(RegistryTest, AContinuationThatEndsAKeyNeverTakesTheNextKey) {
  // A hex value cut off by the end of its key: its "\" continues nothing, so
  // the key after it, and that key's values, stay, also after a rewrite puts
  // the keys in another order.
  writeFile(hklm(),
            "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Zeta]\r\n\"v\"=hex:01,\\\r\n\r\n"
            "[HKEY_LOCAL_MACHINE\\Alpha]\r\n\"Path\"=\"C:\\\\Music\"\r\n\"Bin\"=hex:01,\\\r\n"
            "  02\r\n");
  // The first pass reads the hand-written file, and the second pass reads the file that the first
  // pass's regSetValue rewrote.
  for (int pass = 0; pass < 2; ++pass) {
    auto alpha = regOpenKey(HKEY_LOCAL_MACHINE, "Alpha", RegAccess::Read);
    ASSERT_TRUE(alpha) << pass;
    EXPECT_EQ(regQueryValue(*alpha, "Path")->data, std::string("C:\\Music\0", 9)) << pass;
    EXPECT_EQ(regQueryValue(*alpha, "Bin")->data, "\x01\x02") << pass;
    ASSERT_TRUE(regSetValue(HKEY_LOCAL_MACHINE, "New", regStringValue("n")));
  }
}
