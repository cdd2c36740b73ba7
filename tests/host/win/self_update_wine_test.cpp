// Self-update and the installer check under Wine: the held installer refuses writes, the signature
// check on files signed at test time with osslsigncode (host_sign_setups), and the program starting a
// signed stand-in installer, passing its exit code through the real wait, and leaving nothing when
// its window closes mid-check. Wine trusts an untrusted root and a self-signed file and never reports
// revocation: those branches run on a fake provider (host_core_test).

#include <gtest/gtest.h>

#include <fstream>

#include "core/release_signer.h"
#include "core/text_convert.h"
#include "win/release_signer.h"
#include "win/self_update.h"
#include "win/win_text.h"
#include "wine_test_support.h"

namespace ravok::host::test {
namespace {

std::wstring SetupPath(const wchar_t* who) { return BinDir() + L"\\setup-" + who + L".exe"; }

// Runs the real check on one of the signed files and flattens the answer to a string, "passes" or
// the refusal's kind and text, so one comparison covers both. The expectations below show kind 0
// for a missing or broken signature, 1 for the wrong name and 2 for the wrong CA.
std::string Verdict(const wchar_t* who) {
  WinTrustProvider provider;
  const auto refusal = VerifyReleaseSigner(AsU16(SetupPath(who)), provider);
  return refusal ? std::to_string(refusal->kind) + " " + Utf16ToUtf8(refusal->text) : "passes";
}

TEST(InstallerCheckOnWine, SignedFilesAreJudged) {
  std::ifstream digestFile((BinDir() + L"\\otherca.digest").c_str());
  std::string otherCaDigest;
  std::getline(digestFile, otherCaDigest);
  // A SHA-256 digest is 32 bytes, so 64 hexadecimal digits. A missing file leaves the string empty
  // and stops the test here instead of in a confusing comparison of messages.
  ASSERT_EQ(otherCaDigest.size(), 64u) << "the other CA's key digest, as openssl computed it";

  EXPECT_EQ(Verdict(L"release"), "passes");
  EXPECT_EQ(Verdict(L"publisher"),
            "1 name: signed by CN=Another Release, O=Another Publisher, L=Test Town, S=Test Province, C=XX, not the "
            "Release signer")
      << "the subject's names in reverse order";
  EXPECT_EQ(Verdict(L"foreign"),
            "2 CA: certified by CN=Ravok Test Other CA, O=Ravok Test PKI, C=XX (public key "
            "SHA-256 " +
                otherCaDigest + "), not an accepted CA");
  // 0x800B0100 is TRUST_E_NOSIGNATURE: the file carries no signature at all.
  EXPECT_EQ(Verdict(L"unsigned"), "0 no signature: no valid Authenticode signature (0x800B0100)");
  // 0x80096010 is TRUST_E_BAD_DIGEST: there is a signature, but the file's contents no longer
  // match it.
  EXPECT_EQ(Verdict(L"tampered"), "0 no signature: no valid Authenticode signature (0x80096010)");
  EXPECT_EQ(Verdict(L"selfsigned"), "2 CA: the signer's certificate has no CA above it")
      << "Wine trusts the self-signed file; its chain has no CA";
  // Only the start is compared, because the error code for a missing file is not part of what is
  // tested.
  EXPECT_TRUE(Verdict(L"missing").starts_with("0 no signature: no valid Authenticode signature (0x"));
}

TEST(InstallerCheckOnWine, HeldInstallerRefusesWritesUntilLetGo) {
  const std::wstring path = TempPath(L"held") + L".exe";
  // Works on a copy, since the test deletes the file at the end and other tests need the original.
  CopyFileW(SetupPath(L"unsigned").c_str(), path.c_str(), FALSE);
  WinFileLock files;
  ASSERT_TRUE(files.Exists(AsU16(path)));
  FileLock::Result held = files.Lock(AsU16(path));
  ASSERT_TRUE(held.file);
  // The writer itself offers to share reading and writing, so a sharing violation shows that the
  // held handle does not admit writers.
  HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(DeleteFileW(path.c_str()));
  // The result owns the open file; dropping it closes the handle, and the delete that failed just
  // before now succeeds.
  held.file.reset();
  EXPECT_TRUE(DeleteFileW(path.c_str())) << "let go after the answer";
  // The folder is missing too, hence "path not found" and not "file not found".
  EXPECT_EQ(files.Lock(u"C:\\no\\such\\setup.exe").error, DWORD(ERROR_PATH_NOT_FOUND));
  EXPECT_FALSE(files.Exists(u"C:\\no\\such\\setup.exe"));
}

TEST(SelfUpdateOnWine, SignedInstallerStartsAndItsExitCodeComesBackSigned) {
  ASSERT_TRUE(WaitUntilMutexIsFree(10000));
  const std::wstring stubLog = TempPath(L"stub"), setupLog = TempPath(L"setup") + L".log";
  const std::string setup = ToUtf8(SetupPath(L"release")), log = ToUtf8(setupLog);
  Scripted run = LaunchScripted(
      L"ravok.exe", L"--hidden",
      {"call ravok/self_update state",
       "call ravok/self_update install {\"setup\":\"" + setup + "\",\"releaseSigner\":true,\"log\":\"" + log + "\"}",
       "call ravok/self_update install {\"setup\":\"" + setup + "\",\"releaseSigner\":true,\"log\":\"\"}"},
      {{L"RAVOK_STUB_LOG", stubLog}, {L"RAVOK_STUB_EXIT", L"0xC0000005"}, {L"RAVOK_STANDIN_CLOSE_AFTER", L"4000"}});
  // 0xC0000005 is 3221225477 unsigned; less 2^32 (4294967296) that gives -1073741819.
  ASSERT_TRUE(WaitForLine(run.log, "event ravok/self_update setupEnded -1073741819", 15000))
      << "0xC0000005 read as a signed 32-bit integer";
  EXPECT_EQ(run.child.Wait(15000), 0u);
  const auto lines = ReadLines(run.log);
  const int state = IndexOf(lines, "reply ravok/self_update state ");
  // Stops the test when the line is missing, since -1 must not be used as an index below.
  ASSERT_NE(state, -1);
  EXPECT_EQ(lines[state], "reply ravok/self_update state {\"runningBuild\":\"41\",\"runningFrom\":\"" +
                              ToUtf8(BinDir() + L"\\ravok.exe") + "\",\"runningVersion\":\"1.0.11\"}");
  const int busy = IndexOf(lines, "reply ravok/self_update install {\"started\":false");
  const int started = IndexOf(lines, "reply ravok/self_update install {\"started\":true}");
  ASSERT_NE(busy, -1);
  EXPECT_EQ(lines[busy], "reply ravok/self_update install {\"started\":false,\"why\":\"Setup runs already\"}");
  ASSERT_NE(started, -1);
  EXPECT_LT(busy, started) << "the busy refusal comes at once, the accepted install after its check";
  // Comparing the whole log also shows that the installer ran exactly once, so the refused second
  // call started nothing.
  EXPECT_EQ(ReadLines(stubLog), std::vector<std::string>{
                                    "\"" + setup + "\" /VERYSILENT /SUPPRESSMSGBOXES /NORESTART /LOG=\"" + log + "\""});
}

TEST(SelfUpdateOnWine, ClosingTheWindowMidCheckLeavesNothingBehind) {
  ASSERT_TRUE(WaitUntilMutexIsFree(10000));
  const std::wstring stubLog = TempPath(L"stub");
  // A copy of its own, so that the delete at the end can show whether anything still holds the
  // file.
  const std::wstring copy = TempPath(L"midcheck") + L".exe";
  CopyFileW(SetupPath(L"release").c_str(), copy.c_str(), FALSE);
  // "close" runs straight after the call in the same script pass and destroys the main window
  // before the message loop can bring an answer from the check.
  Scripted run = LaunchScripted(
      L"ravok.exe", L"--hidden",
      {"call ravok/self_update install {\"setup\":\"" + ToUtf8(copy) + "\",\"releaseSigner\":true}", "close"},
      {{L"RAVOK_STUB_LOG", stubLog}});
  EXPECT_EQ(run.child.Wait(15000), 0u) << "the program ends cleanly while the check worker finishes on its own";
  const auto lines = ReadLines(run.log);
  EXPECT_NE(IndexOf(lines, "closing"), -1);
  EXPECT_EQ(IndexOf(lines, "reply ravok/self_update install"), -1) << "no answer reaches the app";
  // Gives an installer started by mistake time to write its line before the log is read.
  Sleep(300);
  EXPECT_TRUE(ReadLines(stubLog).empty()) << "nothing was started";
  // Deleting fails while a handle that does not share deletion is open or the file is running as a
  // program, so success rules out both.
  EXPECT_TRUE(DeleteFileW(copy.c_str())) << "the installer is not held any more";
  EXPECT_TRUE(MutexIsFree());
}

}  // namespace
}  // namespace ravok::host::test
