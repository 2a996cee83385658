/*
 * Tests the policy that turns a page-suggested download name into a file name, picks the folder to
 * save in, and derives temporary and numbered names. safe_file_name replaces control, invisible
 * and separator-like characters with underscores and invalid UTF-8 with U+FFFD. It also strips
 * leading dots and outer spaces, guards a leading dash, and caps the length in bytes while keeping
 * a short extension. proposed_folder receives its folder checks as functions, so each case
 * describes which paths exist.
 */
#include <gtest/gtest.h>

#include <set>

#include "shell/core/policy/download_names.hpp"

namespace orvelle::shell::policy {
namespace {

using namespace std::string_literals;

TEST(SafeFileName, KeepsWhatShowsItselfAndReplacesWhatDoesNot) {
  // Names are cut to 200 bytes, so with a four-byte extension such as .pdf, 196 bytes of stem
  // remain.
  const std::string n196(196, 'n');
  // The accented name is made of two-byte characters. With "x" in front and ".txt" after it, 1 +
  // 194 + 4 = 199 bytes, because taking 195 would split a character.
  std::string accents;
  for (int i = 0; i < 150; ++i) accents += "\xC3\xA9";  // 300 bytes of "é"
  // A name made only of dots and spaces becomes "download". Leading dots go first and separators
  // become underscores, so ../../etc/passwd turns into _.._etc_passwd. An extension too long to
  // fit is dropped rather than cut. In the last case the cut at 200 leaves 199 n and a space, and
  // the trailing space is then trimmed.
  const std::pair<std::string, std::string> cases[] = {
      {"report.csv", "report.csv"},
      {"Grüße – 2024.pdf", "Grüße – 2024.pdf"},
      {"", "download"},
      {".", "download"},
      {"..", "download"},
      {"....", "download"},
      {" . . ", "download"},
      {".bashrc", "bashrc"},
      {"..hidden.txt", "hidden.txt"},
      {"  spaced  ", "spaced"},
      {"../../etc/passwd", "_.._etc_passwd"},
      {"a\\b/c", "a_b_c"},
      {"/", "_"},
      {"tab\there", "tab_here"},
      {"new\nline\r.txt", "new_line_.txt"},
      {"nul\0byte"s, "nul_byte"},
      {"del\x7F.txt", "del_.txt"},
      {"c1\xC2\x85.txt", "c1_.txt"},
      {"\xE2\x80\xAEtxt.exe", "_txt.exe"},
      {"a\xE2\x81\xA6" "b\xE2\x81\xA9.txt", "a_b_.txt"},
      {"zero\xE2\x80\x8Bwidth\xEF\xBB\xBF.txt", "zero_width_.txt"},
      {"soft\xC2\xADhyphen", "soft_hyphen"},
      {"bad\xFF\xFE.txt", "bad\uFFFD\uFFFD.txt"},
      {"\xC3", "\uFFFD"},
      {std::string(300, 'n') + ".pdf", n196 + ".pdf"},
      {std::string(300, 'n'), std::string(200, 'n')},
      {std::string(300, 'n') + ".averyveryverylongextension", std::string(200, 'n')},
      {accents, accents.substr(0, 200)},
      {"x" + accents + ".txt", "x" + accents.substr(0, 194) + ".txt"},
      {std::string(199, 'n') + "  " + std::string(10, 'x'), std::string(199, 'n')},
  };
  for (const auto& [suggested, proposed] : cases) {
    EXPECT_EQ(safe_file_name(suggested), proposed) << suggested;
  }
}

// What a page can put in a name to make it read as a path, an option or something it is not.
TEST(SafeFileName, ReplacesLookAlikesOfSeparatorsAndEveryInvisibleCharacterAndGuardsALeadingDash) {
  // A leading dash gets an underscore in front of it, even when it only becomes leading after
  // spaces or dots are stripped. A dash anywhere else stays.
  const std::pair<std::string, std::string> cases[] = {
      {"-rf", "_-rf"},
      {"--help.txt", "_--help.txt"},
      {" -x", "_-x"},
      {"..-x", "_-x"},
      {"-", "_-"},
      {"a-b-", "a-b-"},
      {"\u2212x.txt", "\u2212x.txt"},
      // Slash and backslash look-alikes.
      {"a\u2215b", "a_b"},
      {"a\u2044b", "a_b"},
      {"a\u29F8b", "a_b"},
      {"a\uFF0Fb", "a_b"},
      {"a\uFF3Cb", "a_b"},
      {"a\u2216b", "a_b"},
      {"a\u29F5b", "a_b"},
      {"a\u29F9b", "a_b"},
      {"a\uFE68b", "a_b"},
      {"a\u2571b", "a_b"},
      {"a\u27CBb", "a_b"},
      {"a\U0001D23Ab", "a_b"},
      // "a/c", a real slash once a tool folds compatibility characters.
      {"a\u2100b", "a_b"},
      // Letters that merely look alike stay: they are words of their script.
      {"\u30CE\u30FC\u30C8.txt", "\u30CE\u30FC\u30C8.txt"},
      {"\u4E3F\u4E36", "\u4E3F\u4E36"},
      {"\u00BD 100%.pdf", "\u00BD 100%.pdf"},
      // Fillers.
      {"a\u3164b", "a_b"},
      {"a\u115F\u1160b", "a__b"},
      {"a\uFFA0b", "a_b"},
      {"a\u180Eb", "a_b"},
      // Format characters: tags, an Arabic number sign, a musical beam, the interlinear annotation.
      {"a\U000E0001\U000E0020\U000E0041\U000E007Fb", "a____b"},
      {"\u0600x", "_x"},
      {"a\U0001D173b", "a_b"},
      {"a\uFFF9b", "a_b"},
      // Other default-ignorable code points: variation selectors, the grapheme joiner, unassigned ones.
      {"\u2764\uFE0F.png", "\u2764_.png"},
      {"a\U000E0100b", "a_b"},
      {"a\u034Fb", "a_b"},
      {"a\U000E0FFFb", "a_b"},
      {"a\u2065b", "a_b"},
      // Line and paragraph separators; spaces show themselves and stay.
      {"a\u2028b\u2029c", "a_b_c"},
      {"\u6771\u4EAC\u3000\u00A0x", "\u6771\u4EAC\u3000\u00A0x"},
      {"e\u0301t\u00E9", "e\u0301t\u00E9"},
  };
  for (const auto& [suggested, proposed] : cases) {
    EXPECT_EQ(safe_file_name(suggested), proposed) << suggested;
  }
}

TEST(SafeFileName, NeverProposesAPathOrAHiddenName) {
  // Each input is built from dots, separators or invisible characters, or runs far over the length
  // limit. The loop checks properties of the result rather than exact outputs.
  const std::string hostile[] = {"..", "../x", "./.x", "\\..\\x", ". .x", "\xE2\x80\xAE..x", std::string(1000, '.'),
                                 std::string(1000, '/'), "x/" + std::string(400, '.')};
  for (const auto& name : hostile) {
    const std::string safe = safe_file_name(name);
    EXPECT_FALSE(safe.empty());
    EXPECT_NE(safe.front(), '.') << name;
    EXPECT_EQ(safe.find('/'), std::string::npos) << name;
    // kMaxProposedNameBytes bounds every result, even for 1000-byte input.
    EXPECT_LE(safe.size(), kMaxProposedNameBytes) << name;
  }
}

TEST(ProposedFolder, TheDownloadFolderOrTheNextBestNeverHomeItself) {
  struct Case {
    std::optional<std::string> home;
    std::optional<std::string> download;
    std::optional<std::string> documents;
    std::set<std::string> folders;
    std::optional<std::string> proposed;
  };
  const std::optional<std::string> none;
  // A named download folder is used when it exists and is neither home nor the root; otherwise
  // Downloads in home is tried, as in case 3. The documents folder wins over Documents in home. A
  // relative path is refused, and when nothing fits, nothing is proposed. With no home, a named
  // download folder can still be used.
  const Case cases[] = {
      {"/home/u", "/home/u/Dl", "/home/u/Docs", {"/home/u", "/home/u/Dl", "/home/u/Downloads"}, "/home/u/Dl"},
      {"/home/u", none, none, {"/home/u", "/home/u/Downloads"}, "/home/u/Downloads"},
      {"/home/u", "/home/u/Dl", none, {"/home/u", "/home/u/Downloads"}, "/home/u/Downloads"},
      // xdg-user-dirs names the home folder once the download folder is gone.
      {"/home/u", "/home/u", "/home/u/Docs", {"/home/u", "/home/u/Docs", "/home/u/Documents"}, "/home/u/Docs"},
      {"/home/u", "/home/u/", none, {"/home/u", "/home/u/Documents"}, "/home/u/Documents"},
      {"/home/u", "/home/u", "/home/u", {"/home/u"}, none},
      {"/home/u", "/home/u/link-to-home", none, {"/home/u", "/home/u/link-to-home"}, none},
      {"/home/u", "relative", none, {"/home/u", "relative"}, none},
      {"/home/u", "/", none, {"/", "/home/u"}, none},
      {"/", none, none, {"/", "/Downloads"}, "/Downloads"},
      {none, "/srv/dl", none, {"/srv/dl"}, "/srv/dl"},
      {none, none, none, {}, none},
  };
  for (const auto& c : cases) {
    const UserFolders folders{
        .home = c.home,
        .download = c.download,
        .documents = c.documents,
        .is_folder = [&](const std::string& p) { return c.folders.contains(p); },
        .same_folder = [](const std::string& a, const std::string& b) {
          // Trims trailing slashes and treats link-to-home as home, so these cases test
          // same_folder rather than string equality.
          const auto home = [](std::string p) {
            while (p.size() > 1 && p.ends_with('/')) p.pop_back();
            return p == "/home/u/link-to-home" ? std::string{"/home/u"} : p;
          };
          return home(a) == home(b);
        }};
    EXPECT_EQ(proposed_folder(folders), c.proposed) << c.home.value_or("-") << " " << c.download.value_or("-");
  }
}

TEST(DownloadFolderToMake, DownloadsInAnAbsoluteHomeFolder) {
  // Only an absolute home is used, and it is normalised lexically, so /home/./u/../v yields
  // /home/v/Downloads. A relative, empty or absent home yields nothing.
  const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
      {"/home/u", "/home/u/Downloads"},
      {"/home/u/", "/home/u/Downloads"},
      {"/home/./u/../v", "/home/v/Downloads"},
      {"/", "/Downloads"},
      {"home/u", std::nullopt},
      {"", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& [home, made] : cases) {
    EXPECT_EQ(download_folder_to_make({.home = home}), made) << home.value_or("-");
  }
}

TEST(TemporaryName, VisibleUniqueAndShortEnough) {
  // The temporary name is the name, then the token, then .part, with the name cut to 200 bytes
  // first.
  EXPECT_EQ(temporary_name("thesis.odt", "a1b2c3"), "thesis.odt.a1b2c3.part");
  EXPECT_EQ(temporary_name(std::string(255, 'n'), "a1b2c3"), std::string(200, 'n') + ".a1b2c3.part");
  std::string accents;
  for (int i = 0; i < 128; ++i) accents += "\xC3\xA9";
  EXPECT_EQ(temporary_name(accents, "t"), accents.substr(0, 200) + ".t.part");
}

TEST(NumberedName, GoesBeforeTheExtension) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"report.pdf", "report (3).pdf"}, {"archive.tar.gz", "archive.tar (3).gz"}, {"README", "README (3)"},
      {".profile", ".profile (3)"},    {"a.", "a (3)."}};
  for (const auto& [name, numbered] : cases) EXPECT_EQ(numbered_name(name, 3), numbered) << name;
}

}  // namespace
}  // namespace orvelle::shell::policy
