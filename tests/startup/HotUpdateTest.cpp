// The hot update through the real path: scripts set the callbacks and start it, archives come from a
// real HTTP server on 127.0.0.1, frames are stepped one by one.
#include "startup/GameManager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "content/Packer.h"
#include "devserver/HttpServer.h"
#include "engine/core/GameObject.h"
#include "engine/io/Ed25519.h"
#include "engine/io/UpdateRecord.h"
#include "support/HttpPeer.h"
#include "support/PackedClient.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"
#include "support/ZipFiles.h"

namespace {

namespace fs = std::filesystem;
using testing_support::HttpPeer;
using testing_support::MakeZip;
using testing_support::PackedClient;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WaitUntil;
using testing_support::ZipEntry;

// Records every callback with the frame it came in, counted from the frame StartHotUpdate ran in.
const char kMain[] = R"lua(
trace = {}
local base = 0
local function log(s) trace[#trace + 1] = s end
function StartUpdate(url)
  local gm = GameObject.Find("Main"):GetComponent("Vaskor.GameManager")
  base = Time.frameCount
  gm:SetUpdateFinishCallFunc(function() log("end@" .. (Time.frameCount - base)) end)
  gm:SetUpdateErrorCallFunc(function() log("err@" .. (Time.frameCount - base)) end)
  gm:SetProgressCallFunc(function(p) log(string.format("%.4f@%d", p, Time.frameCount - base)) end)
  gm:StartHotUpdate(url)
  return "started"
end
)lua";

const PackedClient::Files kScripts = {{"Main.lua", kMain}, {"game/Mod.lua", "return { value = 'packaged' }\n"}};

std::string Progress(double value, int frame) {
    char text[64];
    std::snprintf(text, sizeof text, "%.4f@%d", static_cast<float>(value), frame);
    return text;
}

std::string Bytes(size_t n, uint32_t seed) {
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
    return s;
}

// The bundle lua/lua_game as the packer writes it with this game/Mod.lua, as source or bytecode.
std::string PackedBundle(const std::string& mod, bool bytecode, const std::string& factor) {
    TempDir src, out;
    src.Write("lua/Main.lua", kMain);
    src.Write("lua/game/Mod.lua", mod);
    content::PackOptions options;
    options.src = src.Str();
    options.out = out.Str();
    options.factor = factor;
    options.platformName = "Android";
    options.bytecode = bytecode;
    content::Pack(options);
    return ReadFile(out / "AssetBundles/Android/lua/lua_game");
}

class HotUpdate : public ::testing::Test {
protected:
    explicit HotUpdate(PackedClient::Files settings = {}) : mClient(kScripts, std::move(settings), 0) {}

    void SetUp() override {
        ASSERT_TRUE(mClient.Boot());
        mClient.Step(1); // "Main" has run
        mRoot = std::make_unique<TempDir>();
        devserver::HttpServer::Options options;
        options.root = mRoot->Str();
        mServer = std::make_unique<devserver::HttpServer>(options);
    }

    Vaskor::GameManager& Manager() { return *engine::GameObject::Find("Main")->GetComponent<Vaskor::GameManager>(); }
    std::string UpdateFolder() { return mClient.DataDir() + "/UpdateData"; }
    std::string Trace() { return mClient.Eval("table.concat(trace, ' ')"); }
    std::string Serve(const std::string& name, const std::string& bytes) {
        mRoot->Write(name, bytes);
        return mServer->Url(name);
    }
    // Starts the update and waits, without stepping frames, until its downloads are done.
    void Start(const std::string& url) {
        ASSERT_EQ(mClient.Eval("StartUpdate('" + url + "')"), "started");
        ASSERT_TRUE(WaitUntil([&] {
            auto& m = Manager();
            return m.updateWWW && m.updateWWW->IsDone() && (!m.signatureWWW || m.signatureWWW->IsDone());
        }));
    }
    // Steps until the update ends (finish or error callback), at most `limit` frames.
    void Finish(int limit = 50) {
        for (int i = 0;
             i < limit && Trace().find("end@") == std::string::npos && Trace().find("err@") == std::string::npos; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1)); // a signature may still be on its way
            mClient.Step(1);
        }
    }

    PackedClient mClient;
    std::unique_ptr<TempDir> mRoot;
    std::unique_ptr<devserver::HttpServer> mServer;
};

// The progress order, frame by frame: 0 at the start, the download's share each frame while it runs, 1,
// then 0 at that frame's end, one file per frame with the unpacked share reported in the next frame, and
// the finish callback one frame's end after the last file.
TEST_F(HotUpdate, ReportsProgressInOrderAndUnpacksOneFilePerFrame) {
    const std::string a = Bytes(3000, 1), b = Bytes(1000, 2);
    std::string archive = MakeZip({{"Resources/", "", false, true},
                                   {"Resources/a.bin", a, true},
                                   {"docs/", "", false, true},
                                   {"docs/b.bin", b, true}});
    HttpPeer peer;
    peer.Set("/u.zip", {200, archive, archive.size() / 2});
    ASSERT_EQ(mClient.Eval("StartUpdate('" + peer.Url("/u.zip") + "')"), "started");
    const float half = static_cast<float>(archive.size() / 2) / static_cast<float>(archive.size());
    ASSERT_TRUE(WaitUntil([&] { return Manager().updateWWW->progress() == half; }));
    mClient.Step(2); // frames 1 and 2: the download's share
    peer.OpenGate();
    ASSERT_TRUE(WaitUntil([&] { return Manager().updateWWW->IsDone(); }));
    mClient.Step(1); // frame 3: done: 1, then 0 at the frame's end
    EXPECT_EQ(Trace(), "0.0000@0 " + Progress(half, 1) + " " + Progress(half, 2) + " 1.0000@3 0.0000@3");
    mClient.Step(1); // frame 4: a.bin at the end
    EXPECT_EQ(ReadFile(UpdateFolder() + "/Resources/a.bin"), a);
    EXPECT_FALSE(fs::exists(UpdateFolder() + "/docs/b.bin")) << "one file per frame";
    mClient.Step(3); // frame 5: b.bin; frame 6: the finish callback
    const double maxLen = 2.0 * archive.size();
    EXPECT_EQ(Trace(), "0.0000@0 " + Progress(half, 1) + " " + Progress(half, 2) + " 1.0000@3 0.0000@3 " +
                           Progress(a.size() / maxLen, 5) + " " + Progress((a.size() + b.size()) / maxLen, 6) +
                           " end@6");
    EXPECT_EQ(ReadFile(UpdateFolder() + "/docs/b.bin"), b);
    EXPECT_TRUE(Manager().bUpdated);
    EXPECT_EQ(Manager().curLen, static_cast<int64_t>(a.size() + b.size()));
    EXPECT_EQ(Manager().maxLen, static_cast<int64_t>(2 * archive.size()));
    // After the finish no frame reports anything.
    const std::string done = Trace();
    mClient.Step(3);
    EXPECT_EQ(Trace(), done);
}

TEST_F(HotUpdate, BeforeAnyUpdateNoProgressIsReported) {
    mClient.Step(5);
    EXPECT_EQ(Trace(), "");
}

TEST_F(HotUpdate, AnEmptyArchiveFinishesAtTheNextFramesEnd) {
    Start(Serve("empty.zip", MakeZip({})));
    mClient.Step(2);
    EXPECT_EQ(Trace(), "0.0000@0 1.0000@1 0.0000@1 end@2");
    EXPECT_TRUE(Manager().bUpdated);
}

// A failed download still reports 1 and then 0, logs the two lines and calls the error callback; bytes
// that are no archive end the same way with a line of their own. Nothing is unpacked.
TEST_F(HotUpdate, AFailedDownloadOrAnUnreadableArchiveCallsTheErrorCallback) {
    HttpPeer peer;
    const std::string archive = MakeZip({{"a.bin", Bytes(2000, 3), true}});
    peer.Set("/cut.zip", {200, archive, std::string::npos, archive.size() / 2});
    struct Case {
        std::string url;
        std::string logged;
    };
    const Case cases[] = {
        {mServer->Url("missing.zip"), "404"},
        {"http://127.0.0.1:1/none.zip", "failed"},
        {peer.Url("/cut.zip"), "bytes remaining"},
        {Serve("page.zip", "<html>not found</html>"), "is not a readable ZIP archive"},
    };
    for (const auto& c : cases) {
        mClient.Log().Clear();
        mClient.Eval("(function() trace = {} end)()");
        Start(c.url);
        mClient.Step(3);
        EXPECT_EQ(Trace(), "0.0000@0 1.0000@1 0.0000@1 err@1") << c.url;
        EXPECT_TRUE(mClient.Log().Contains(c.logged)) << c.url;
        const bool download = c.logged != "is not a readable ZIP archive";
        EXPECT_EQ(mClient.Log().Contains("update failed, please check the url !!!" + c.url), download) << c.url;
        EXPECT_FALSE(Manager().bUpdated);
        EXPECT_FALSE(fs::exists(UpdateFolder() + "/a.bin")) << c.url;
    }
}

// unZipPgs is bytes written over twice the archive's size: content that compresses less than 2:1
// never reaches 1, content that compresses better reaches it early and stays there.
TEST_F(HotUpdate, UnpackProgressIsClampedToOne) {
    std::vector<ZipEntry> incompressible, compressible;
    for (int i = 0; i < 4; ++i) {
        incompressible.push_back({"r" + std::to_string(i), Bytes(2000, 10 + i), true});
        compressible.push_back({"z" + std::to_string(i), std::string(20000, 'z'), false});
    }
    Start(Serve("r.zip", MakeZip(incompressible)));
    Finish();
    std::string rough = Trace();
    EXPECT_EQ(rough.find("1.0000@3"), std::string::npos) << rough;
    EXPECT_EQ(rough.find("1.0000@6"), std::string::npos) << rough;
    EXPECT_NE(rough.find("end@6"), std::string::npos) << rough;

    // Frames 3..6 report the share after each file: past 1 after the first, so 1 every time. Until the
    // first file, the frames of the new update report what the last one reached (unZipPgs is kept).
    const float before = Manager().unZipPgs;
    ASSERT_GT(before, 0.0f);
    ASSERT_LT(before, 1.0f);
    mClient.Eval("(function() trace = {} end)()");
    Start(Serve("z.zip", MakeZip(compressible)));
    Finish();
    EXPECT_EQ(Trace(), "0.0000@0 " + Progress(before, 1) + " 1.0000@1 0.0000@1 " + Progress(before, 2) +
                           " 1.0000@3 1.0000@4 1.0000@5 1.0000@6 end@6");
    EXPECT_GT(Manager().unZipPgs, 1.0f) << "kept unclamped; only the report is clamped";
}

// Entries that would leave the update folder, or that name its record, are skipped without a frame of
// their own; everything else lands where its name says.
TEST_F(HotUpdate, EntriesThatWouldLeaveTheFolderAreSkipped) {
    const std::string outside = mClient.DataDir() + "/outside.txt";
    std::string archive = MakeZip({{"../outside.txt", "x", true},
                                   {"Resources/../../outside.txt", "x", true},
                                   {"a/../../outside.txt", "x", true},
                                   {outside, "x", true},
                                   {"..", "x", true},
                                   {"update-record.json", "{\"files\":{}}", true},
                                   {"./update-record.json", "{\"files\":{}}", true},
                                   {"Resources/ok.txt", "ok", true}});
    Start(Serve("escape.zip", archive));
    Finish();
    EXPECT_EQ(Trace(), "0.0000@0 1.0000@1 0.0000@1 " + Progress(2.0 / (2.0 * archive.size()), 3) + " end@3");
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_FALSE(fs::exists(mClient.DataDir() + "/../outside.txt"));
    EXPECT_EQ(ReadFile(UpdateFolder() + "/Resources/ok.txt"), "ok");
    auto record = engine::UpdateRecord::Load(UpdateFolder());
    ASSERT_NE(record.Find("Resources/ok.txt"), nullptr);
    EXPECT_FALSE(record.Find("Resources/ok.txt")->bVerified);
}

// A damaged entry is logged and left out; the file it would replace stays as it was, no temporary is
// left behind, the next entry is still installed and the update still finishes.
TEST_F(HotUpdate, AFailedFileKeepsWhatWasInstalledAndTheUpdateGoesOn) {
    fs::create_directories(UpdateFolder() + "/Resources");
    TempDir scratch;
    scratch.Write("x", "installed before");
    fs::copy_file(scratch / "x", UpdateFolder() + "/Resources/a.bin");
    std::string archive = MakeZip({{"Resources/a.bin", Bytes(5000, 4), true}, {"b.bin", "next", true}});
    archive[testing_support::FirstEntryDataOffset(archive) + 100] ^= 0x40;
    Start(Serve("bad.zip", archive));
    Finish();
    EXPECT_NE(Trace().find("end@"), std::string::npos) << Trace();
    EXPECT_TRUE(mClient.Log().Contains(" unzip failed Resources/a.bin: ")) << "the error names the entry";
    EXPECT_EQ(ReadFile(UpdateFolder() + "/Resources/a.bin"), "installed before");
    EXPECT_FALSE(fs::exists(UpdateFolder() + "/Resources/a.bin.part"));
    EXPECT_EQ(ReadFile(UpdateFolder() + "/b.bin"), "next");
}

TEST_F(HotUpdate, ArchivesOfTheZipCommandUnpack) {
    TempDir src;
    src.Write("Resources/lua/x.txt", "from zip");
    src.Write("top.txt", Bytes(4000, 5));
    Start(Serve("cmd.zip", testing_support::ZipCommand(src.Str(), "-r -9")));
    Finish();
    EXPECT_NE(Trace().find("end@"), std::string::npos) << Trace();
    EXPECT_EQ(ReadFile(UpdateFolder() + "/Resources/lua/x.txt"), "from zip");
    EXPECT_EQ(ReadFile(UpdateFolder() + "/top.txt"), Bytes(4000, 5));
}

const char kReload[] = "(function() package.loaded['game.Mod'] = nil; return require('game.Mod').value end)()";

// A script bundle that an update replaces is what the next require reads, without a restart.
TEST_F(HotUpdate, UpdatedScriptBundlesWin) {
    ASSERT_EQ(mClient.Eval("require('game.Mod').value"), "packaged");
    std::string archive =
        MakeZip({{"Resources/lua/lua_game",
                  PackedBundle("return { value = 'updated' }\n", false, mClient.Config().Factor()), false}});
    Start(Serve("scripts.zip", archive));
    Finish();
    ASSERT_NE(Trace().find("end@"), std::string::npos) << Trace();
    EXPECT_EQ(mClient.Eval(kReload), "updated");

    // A second update replaces the bundle the first one installed, which is open by now.
    mClient.Eval("(function() trace = {} end)()");
    archive = MakeZip({{"Resources/lua/lua_game",
                        PackedBundle("return { value = 'again' }\n", false, mClient.Config().Factor()), false}});
    Start(Serve("scripts2.zip", archive));
    Finish();
    ASSERT_NE(Trace().find("end@"), std::string::npos) << Trace();
    EXPECT_EQ(mClient.Eval(kReload), "again");
}

const char kRequireMod[] = "(function() package.loaded['game.Mod'] = nil; local ok, m = pcall(require, 'game.Mod'); "
                           "return ok and m.value or 'refused' end)()";
const char kRequireError[] = "(function() package.loaded['game.Mod'] = nil; local ok, m = pcall(require, 'game.Mod'); "
                             "return tostring(m) end)()";

// Compiled scripts run only from bundles a signed update installed; these come unsigned.
TEST_F(HotUpdate, BytecodeFromAnUnverifiedUpdateIsRefused) {
    std::string archive =
        MakeZip({{"Resources/lua/lua_game",
                  PackedBundle("return { value = 'compiled' }\n", true, mClient.Config().Factor()), false}});
    Start(Serve("bytecode.zip", archive));
    Finish();
    ASSERT_NE(Trace().find("end@"), std::string::npos) << Trace();
    EXPECT_EQ(mClient.Eval(kRequireMod), "refused");
    EXPECT_NE(mClient.Eval(kRequireError).find("game/Mod: binary chunks are not accepted, only Lua source"),
              std::string::npos)
        << mClient.Eval(kRequireError);
}

// The deployment's cap on an archive's size holds for the hot update: past it the download fails.
class CappedUpdate : public HotUpdate {
protected:
    CappedUpdate() : HotUpdate({{"update.maxDownloadBytes", "2000"}}) {}
};

TEST_F(CappedUpdate, AnArchiveLargerThanTheCapIsAFailedDownload) {
    const std::string url = Serve("big.zip", MakeZip({{"a.bin", Bytes(5000, 8), true}}));
    Start(url);
    Finish();
    EXPECT_EQ(Trace(), "0.0000@0 1.0000@1 0.0000@1 err@1");
    EXPECT_TRUE(mClient.Log().Contains("download of " + url + " failed: larger than 2000 bytes"));
    EXPECT_FALSE(fs::exists(UpdateFolder() + "/a.bin"));
}

// Signed updates: with update.publicKey set, the archive must come with a valid signature at url + ".sig".
class SignedUpdate : public HotUpdate {
protected:
    static PackedClient::Files KeySetting() {
        std::string pem, error;
        engine::Ed25519::Generate(pem, sKey, &error);
        sPem = std::make_unique<TempDir>();
        sPemPath = sPem->Write("key.pem", pem).string();
        return {{"update.publicKey", "\"" + engine::Ed25519::EncodePublicKey(sKey) + "\""}};
    }
    SignedUpdate() : HotUpdate(KeySetting()) {}

    static std::string Sign(const std::string& bytes, const std::string& pemPath) {
        std::string signature, error;
        EXPECT_TRUE(engine::Ed25519::Sign(pemPath, bytes, signature, &error)) << error;
        return signature;
    }

    static inline engine::Ed25519::PublicKey sKey{};
    static inline std::unique_ptr<TempDir> sPem;
    static inline std::string sPemPath;
};

TEST_F(SignedUpdate, AValidSignatureInstallsAndIsRecorded) {
    const std::string archive = MakeZip({{"Resources/a.bin", "signed", true}});
    // Signed by openssl itself, as the release tool may be.
    const std::string url = Serve("s.zip", archive);
    const std::string path = (mRoot->Path() / "s.zip").string();
    ASSERT_EQ(std::system(("openssl pkeyutl -sign -rawin -inkey '" + sPemPath + "' -in '" + path + "' -out '" + path +
                           ".sig' >/dev/null 2>&1")
                              .c_str()),
              0);
    Start(url);
    Finish();
    EXPECT_NE(Trace().find("end@"), std::string::npos) << Trace();
    EXPECT_EQ(ReadFile(UpdateFolder() + "/Resources/a.bin"), "signed");
    auto record = engine::UpdateRecord::Load(UpdateFolder());
    ASSERT_NE(record.Find("Resources/a.bin"), nullptr);
    EXPECT_TRUE(record.Find("Resources/a.bin")->bVerified);
    EXPECT_EQ(record.Find("Resources/a.bin")->sha256, engine::UpdateRecord::Sha256Hex("signed"));
}

// Bytecode from a signed update runs, now and after a restart, as long as the installed bundle is the
// one the record vouches for.
TEST_F(SignedUpdate, BytecodeFromAVerifiedUpdateRunsWhileTheRecordVouchesForIt) {
    const std::string factor = mClient.Config().Factor();
    const std::string archive =
        MakeZip({{"Resources/lua/lua_game", PackedBundle("return { value = 'compiled' }\n", true, factor), false}});
    const std::string url = Serve("signed.zip", archive);
    Serve("signed.zip.sig", Sign(archive, sPemPath));
    Start(url);
    Finish();
    ASSERT_NE(Trace().find("end@"), std::string::npos) << Trace();
    EXPECT_EQ(mClient.Eval(kRequireMod), "compiled");
    mClient.Shutdown();
    ASSERT_TRUE(mClient.Boot());
    EXPECT_EQ(mClient.Eval(kRequireMod), "compiled") << "after a restart";

    // Another compiled bundle put in its place is not what the record vouches for.
    const std::string installed = UpdateFolder() + "/Resources/lua/lua_game";
    TempDir scratch;
    fs::remove(installed);
    fs::copy_file(scratch.Write("b", PackedBundle("return { value = 'swapped' }\n", true, factor)), installed);
    mClient.Shutdown();
    ASSERT_TRUE(mClient.Boot());
    EXPECT_EQ(mClient.Eval(kRequireMod), "refused");

    // Nor is the recorded bundle once the record says it came unsigned.
    fs::remove(installed);
    fs::copy_file(scratch.Write("c", PackedBundle("return { value = 'compiled' }\n", true, factor)), installed);
    auto record = engine::UpdateRecord::Load(UpdateFolder());
    ASSERT_TRUE(record.VouchesFor("Resources/lua/lua_game", ReadFile(installed)));
    record.Set("Resources/lua/lua_game", {record.Find("Resources/lua/lua_game")->sha256, false});
    std::string error;
    ASSERT_TRUE(record.Save(UpdateFolder(), &error)) << error;
    mClient.Shutdown();
    ASSERT_TRUE(mClient.Boot());
    EXPECT_EQ(mClient.Eval(kRequireMod), "refused");
}

TEST_F(SignedUpdate, AMissingOrBadSignatureInstallsNothing) {
    const std::string archive = MakeZip({{"Resources/a.bin", "payload", true}});
    std::string otherPem, error;
    engine::Ed25519::PublicKey otherKey;
    ASSERT_TRUE(engine::Ed25519::Generate(otherPem, otherKey, &error));
    TempDir keys;
    const std::string otherPath = keys.Write("other.pem", otherPem).string();
    std::string flipped = archive;
    flipped[flipped.size() / 2] ^= 0x01;
    struct Case {
        const char* what;
        std::string served; // the archive as served
        std::optional<std::string> signature;
        const char* reason;
    };
    const Case cases[] = {
        {"missing", archive, std::nullopt, "no signature: "},
        {"wrong key", archive, Sign(archive, otherPath), "does not match"},
        {"flipped archive byte", flipped, Sign(archive, sPemPath), "does not match"},
        {"cut signature", archive, Sign(archive, sPemPath).substr(0, 63), "is 63 bytes, not 64"},
    };
    int n = 0;
    for (const auto& c : cases) {
        mClient.Log().Clear();
        mClient.Eval("(function() trace = {} end)()");
        const std::string name = "c" + std::to_string(n++) + ".zip";
        const std::string url = Serve(name, c.served);
        if (c.signature) Serve(name + ".sig", *c.signature);
        Start(url);
        Finish();
        EXPECT_EQ(Trace(), "0.0000@0 1.0000@1 0.0000@1 err@1") << c.what;
        EXPECT_EQ(mClient.Log().Count("update refused, nothing installed from " + url + ": "), 1u) << c.what;
        EXPECT_TRUE(mClient.Log().Contains(c.reason)) << c.what;
        EXPECT_FALSE(fs::exists(UpdateFolder() + "/Resources/a.bin")) << c.what;
    }
}

} // namespace
