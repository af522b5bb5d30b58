/*
 * Tests scene loading, unloading and the ownership of root objects by comparing an ordered log.
 * The scene callbacks added in SetUp and the Recorder components write to the same EventLog, so
 * one ElementsAre check fixes how component teardown, unload, build and load events follow each
 * other. Take() hands back the lines so far and empties the log, which is why several tests call
 * it once just to discard set-up lines. LoadScene acts within the call, while LoadSceneAsync needs
 * Loop steps to move forward.
 */
#include "engine/core/Scene.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Recorder.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Loop.h"
#include "engine/core/Transform.h"

using namespace engine;
using namespace enginetest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Equal to the default fixed step of 0.02 s, so one frame of this length runs FixedUpdate once.
constexpr float kFrame = 0.02f;

class SceneTest : public ::testing::Test {
protected:
    // Declared before scope and so destroyed after it: recorders and callbacks that write during
    // the engine's teardown still find a live log.
    EventLog log;
    EngineScope scope;

    void SetUp() override {
        // The root count is read when the callback runs, so it also shows what was built by then:
        // "roots=1" for Login means the builder had finished before the load was announced.
        SceneManager::AddSceneLoaded([this](Scene& scene, LoadSceneMode mode) {
            log.Add("loaded " + scene.name() + (mode == LoadSceneMode::Single ? " single" : " additive") +
                    " roots=" + std::to_string(scene.rootCount()));
        });
        SceneManager::AddSceneUnloaded([this](Scene& scene) { log.Add("unloaded " + scene.name()); });
    }
};

TEST_F(SceneTest, StartsWithOneEmptyActiveScene) {
    Scene& scene = SceneManager::GetActiveScene();
    EXPECT_EQ(scene.name(), "Untitled");
    EXPECT_TRUE(scene.isLoaded());
    EXPECT_EQ(scene.rootCount(), 0);
    EXPECT_EQ(SceneManager::sceneCount(), 1);
    EXPECT_EQ(SceneManager::GetSceneAt(0), &scene);
    EXPECT_EQ(SceneManager::GetSceneAt(1), nullptr);
}

TEST_F(SceneTest, SingleLoadDestroysEverythingButTheKeptRoots) {
    GameObject* host = GameObject::Create("Main");
    GameObject* hostChild = GameObject::Create("Child");
    // Parenting comes before DontDestroyOnLoad because the child is kept through its root, not by
    // a call of its own.
    hostChild->transform()->SetParent(host->transform());
    Object::DontDestroyOnLoad(host);
    GameObject* view = GameObject::Create("View");
    view->AddComponent<Recorder>("view", &log);
    host->AddComponent<Recorder>("host", &log);
    // A handle tests false once its object is destroyed, so the checks after the load can ask
    // about view without touching a dangling pointer.
    Handle<GameObject> hostHandle(host), childHandle(hostChild), viewHandle(view);
    log.Take();

    Scene* next = SceneManager::LoadScene("Battle");
    ASSERT_NE(next, nullptr);
    // The old scene's components are torn down before its unload is announced, and the new scene
    // is announced last. No "host" line appears because the host had left Untitled and was neither
    // disabled nor destroyed.
    EXPECT_THAT(log.Take(),
                ElementsAre("view.OnDisable", "view.OnDestroy", "unloaded Untitled", "loaded Battle single roots=0"));
    EXPECT_FALSE(viewHandle);
    EXPECT_TRUE(hostHandle);
    EXPECT_TRUE(childHandle);
    EXPECT_EQ(&SceneManager::GetActiveScene(), next);
    EXPECT_EQ(SceneManager::sceneCount(), 1);
    EXPECT_EQ(host->scene()->name(), "DontDestroyOnLoad");
    EXPECT_EQ(hostChild->scene(), host->scene());
    EXPECT_EQ(GameObject::Find("Main/Child"), hostChild);

    // Create takes no scene, so new objects land in the active one, which is now Battle.
    GameObject* later = GameObject::Create("Later");
    EXPECT_EQ(later->scene(), next);
}

TEST_F(SceneTest, AdditiveLoadKeepsTheOthers) {
    GameObject* a = GameObject::Create("A");
    Scene& first = SceneManager::GetActiveScene();
    Scene* second = SceneManager::LoadScene("Overlay", LoadSceneMode::Additive);
    ASSERT_NE(second, nullptr);
    EXPECT_THAT(log.Take(), ElementsAre("loaded Overlay additive roots=0"));
    // An additive load leaves the active scene as it was; switching takes the explicit
    // SetActiveScene call below.
    EXPECT_EQ(&SceneManager::GetActiveScene(), &first);
    EXPECT_EQ(SceneManager::sceneCount(), 2);
    EXPECT_EQ(a->scene(), &first);
    EXPECT_EQ(SceneManager::GetSceneByName("Overlay"), second);

    EXPECT_TRUE(SceneManager::SetActiveScene(*second));
    // B belongs to the overlay because that scene is active at its creation, so unloading the
    // overlay destroys it and the active role falls back to the first scene.
    EXPECT_EQ(GameObject::Create("B")->scene(), second);
    EXPECT_TRUE(SceneManager::UnloadScene(*second));
    EXPECT_EQ(&SceneManager::GetActiveScene(), &first);
    EXPECT_EQ(GameObject::Find("B"), nullptr);
    LogCapture capture;
    EXPECT_FALSE(SceneManager::UnloadScene(first)); // the last one stays
    EXPECT_TRUE(capture.Contains("only loaded scene"));
}

TEST_F(SceneTest, SceneSourceBuildsTheSceneItKnows) {
    SceneManager::SetSceneSource([this](const std::string& name) -> SceneBuilder {
        // An empty builder is how a source says it does not know the name. LoadScene then returns
        // null before it touches the current scene.
        if (name != "Login") return {};
        return [this](Scene& scene) {
            // The root reaches Login only because the scene being built is already active when its
            // builder runs. Logging both names proves it: they must read "Login Login".
            GameObject* root = GameObject::Create("LoginView");
            root->AddComponent<Recorder>("login", &log);
            log.Add("built in " + root->scene()->name() + " " + scene.name());
        };
    });
    // Old has no Recorder, so its end leaves no line in the log and only the handle can show it.
    GameObject* old = GameObject::Create("Old");
    Handle<GameObject> oldHandle(old);
    log.Take();

    LogCapture capture;
    EXPECT_EQ(SceneManager::LoadScene("Missing"), nullptr);
    EXPECT_TRUE(capture.Contains("Scene \"Missing\" cannot be loaded"));
    EXPECT_TRUE(oldHandle); // nothing was unloaded
    EXPECT_THAT(log.Take(), IsEmpty());

    Scene* login = SceneManager::LoadScene("Login");
    ASSERT_NE(login, nullptr);
    EXPECT_THAT(log.Take(), ElementsAre("unloaded Untitled", "login.Awake", "login.OnEnable", "built in Login Login",
                                        "loaded Login single roots=1"));
    EXPECT_FALSE(oldHandle);
    // Awake and OnEnable ran inside the builder, but Start waits for the first frame after the
    // load.
    Loop::Step(kFrame);
    EXPECT_THAT(log.Take(), ElementsAre("login.Start", "login.FixedUpdate", "login.Update", "login.LateUpdate"));
}

TEST_F(SceneTest, RemovedCallbacksAreNotCalled) {
    // Callbacks run in the order they were added, so the fixture's "loaded" line precedes "extra".
    // The token removes this callback and leaves the fixture's in place.
    uint64_t token = SceneManager::AddSceneLoaded([this](Scene&, LoadSceneMode) { log.Add("extra"); });
    SceneManager::LoadScene("One", LoadSceneMode::Additive);
    EXPECT_THAT(log.Take(), ElementsAre("loaded One additive roots=0", "extra"));
    SceneManager::RemoveSceneLoaded(token);
    SceneManager::LoadScene("Two", LoadSceneMode::Additive);
    EXPECT_THAT(log.Take(), ElementsAre("loaded Two additive roots=0"));
}

TEST_F(SceneTest, AsyncLoadReportsProgressAndWaitsForActivation) {
    std::shared_ptr<AsyncOperation> op = SceneManager::LoadSceneAsync("Map");
    ASSERT_NE(op, nullptr);
    // Held back before the first step, the load climbs to 0.9 and stays there however many frames
    // pass, with the old scene still active and no scene event raised.
    op->SetAllowSceneActivation(false);
    bool completed = false;
    // Reads isDone() from inside the callback, so completed turns true only if the operation
    // already counts as done when it notifies.
    op->AddCompleted([&](AsyncOperation& done) { completed = done.isDone(); });
    EXPECT_FLOAT_EQ(op->progress(), 0);

    Loop::Step(kFrame);
    EXPECT_FLOAT_EQ(op->progress(), 0.9f);
    EXPECT_FALSE(op->isDone());
    Loop::StepFrames(3, kFrame);
    EXPECT_FLOAT_EQ(op->progress(), 0.9f);
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "Untitled");
    EXPECT_THAT(log.Take(), IsEmpty());

    // A single further step is enough for the scene switch, the completed callback and the move
    // from 0.9 to 1.
    op->SetAllowSceneActivation(true);
    Loop::Step(kFrame);
    EXPECT_TRUE(op->isDone());
    EXPECT_TRUE(completed);
    EXPECT_FLOAT_EQ(op->progress(), 1);
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "Map");
    EXPECT_THAT(log.Take(), ElementsAre("unloaded Untitled", "loaded Map single roots=0"));
}

TEST_F(SceneTest, AsyncLoadOfAnUnknownSceneFailsAtOnce) {
    SceneManager::SetSceneSource([](const std::string&) -> SceneBuilder { return {}; });
    LogCapture capture;
    // The name is checked in the call itself, so the caller gets null at once instead of an
    // operation that fails some frames later.
    EXPECT_EQ(SceneManager::LoadSceneAsync("Nowhere"), nullptr);
    EXPECT_TRUE(capture.Contains("Scene \"Nowhere\" cannot be loaded"));
}

TEST_F(SceneTest, DontDestroyOnLoadWorksOnRootsOnly) {
    GameObject* root = GameObject::Create("Root");
    GameObject* child = GameObject::Create("Child");
    child->transform()->SetParent(root->transform());
    LogCapture capture;
    // The refusal leaves the child in the active scene, so the single load below destroys it
    // together with its root.
    Object::DontDestroyOnLoad(child);
    EXPECT_TRUE(capture.Contains("root objects only"));
    EXPECT_EQ(child->scene(), &SceneManager::GetActiveScene());
    Handle<GameObject> handle(child);
    SceneManager::LoadScene("Next");
    EXPECT_FALSE(handle);

    GameObject* kept = GameObject::Create("Kept");
    Component* c = kept->AddComponent<Recorder>("k", &log);
    Object::DontDestroyOnLoad(c); // a component keeps its object
    EXPECT_EQ(kept->scene(), &SceneManager::DontDestroyOnLoadScene());
    EXPECT_EQ(SceneManager::sceneCount(), 1); // that scene is not counted
}

TEST_F(SceneTest, MovedObjectsGoWithTheirScene) {
    Scene& extra = SceneManager::CreateScene("Extra");
    GameObject* go = GameObject::Create("Mover");
    // The new scene is not active, so Mover starts in Untitled and has to be moved. The move takes
    // it off one root list and puts it on the other: 0 roots in Untitled, 1 in Extra.
    SceneManager::MoveGameObjectToScene(go, extra);
    EXPECT_EQ(go->scene(), &extra);
    EXPECT_EQ(extra.rootCount(), 1);
    EXPECT_EQ(SceneManager::GetActiveScene().rootCount(), 0);
    Handle<GameObject> handle(go);
    SceneManager::UnloadScene(extra);
    EXPECT_FALSE(handle);
}

} // namespace
