// check_for_update and install_update against the stand-in service over
// HTTPS: releases signed with minisign at test time, a test AppImage in a
// temporary folder.
#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "log/log.h"
#include "support/fake_desktop.h"
#include "support/recording_reply.h"
#include "support/release_kit.h"
#include "support/standin.h"
#include "support/temp_dir.h"
#include "updates/pending.h"
#include "updates/update_commands.h"

namespace kavo::updates {
namespace {

using test::RecordingReply;

// Keeps progress messages in the order they were sent. The mutex is there because a command may
// send from a thread other than the one the test reads on.
class RecordingChannel : public commands::Channel {
public:
    void send(const ordered_json& message) override {
        std::lock_guard lock(mutex);
        messages.push_back(message);
    }
    // Returns a copy and leaves the list as it is. A test that installs more than once has to
    // clear messages itself if it wants only those of the latest install.
    std::vector<ordered_json> taken() {
        std::lock_guard lock(mutex);
        return messages;
    }
    std::mutex mutex;
    std::vector<ordered_json> messages;
};

// How one command ended. A command that answers null still sets value, to a JSON null, so "nothing
// to report" is value->is_null() and not an empty optional.
struct Answer {
    std::optional<ordered_json> value;
    std::optional<ordered_json> error;  // the CommandError's JSON
};

const std::string IMAGE_OLD = "#!/bin/sh\necho old kavo\n";

class UpdateCommands : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        root_ = new test::TempDir("kavo-update-test");
        std::filesystem::create_directories(*root_ / "releases");
        standin_ = new test::Standin(*root_ / "releases");
        ::setenv("KAVO_CA_BUNDLE", standin_->ca_file().c_str(), 1);
        kit_ = new test::ReleaseKit(*root_ / "kit");
        key_ = new test::SigningKey(kit_->make_key("maker"));
        other_key_ = new test::SigningKey(kit_->make_key("stranger"));
        log::open_file(*root_ / "logs");
    }
    static void TearDownTestSuite() {
        delete standin_;
        delete kit_;
        delete key_;
        delete other_key_;
        delete root_;
    }

    // Leaves pending empty on purpose: call() builds it on first use, so a test can still change
    // config before its first command. A test that changes config after that has to call
    // make_pending() again.
    void SetUp() override {
        apps = tmp / "apps";
        std::filesystem::create_directories(apps);
        app_image = apps / "Kavo-0.1.1-x86_64.AppImage";
        test::write_file(app_image, IMAGE_OLD);
        ::chmod(app_image.c_str(), 0755);
        config.base_url = standin_->https_url();
        config.current_version = "0.1.1";
        config.public_key = key_->public_base64;
        config.arch = "x86_64";
        config.app_image = app_image;
        // Short enough for the stalled download test, whose stall lasts 6 seconds, to end by this
        // timeout and not by the stall running out.
        config.stall_timeout = std::chrono::seconds(2);
        std::filesystem::remove(*root_ / "releases" / "release.json");
        standin_->clear_faults();
    }

    // Starts over with no release found. The registry is rebuilt along with the Pending so that
    // the commands and the test's own pointer look at the same object; a release that should
    // survive has to be carried over by hand.
    void make_pending() {
        pending = std::make_shared<Pending>(config);
        states = std::make_unique<StateRegistry>();
        states->manage(pending);
    }

    // Publishes a release holding `image` as "Kavo.AppImage" in a signed archive.
    ordered_json publish(const std::string& version, const std::string& image, ordered_json extra = ordered_json::object()) {
        auto archive = kit_->archive("kavo-" + version, {{"Kavo.AppImage", image}});
        return publish_file(version, archive, "", std::move(extra));
    }
    // An empty signature signs the published file as releases are signed:
    // the trusted comment names the version and the file.
    ordered_json publish_file(const std::string& version, const std::filesystem::path& file, std::string signature,
                              ordered_json extra = ordered_json::object()) {
        // Chosen before signing because the signature's comment has to contain it. The call also
        // advances the counter, so it must happen exactly once per publish.
        std::string name = next_file_name(version);
        auto published = *root_ / "releases" / name;
        std::filesystem::copy_file(file, published, std::filesystem::copy_options::overwrite_existing);
        // For version 0.2.0 as the first file of the run the comment reads "version:0.2.0
        // file:kavo-0.2.0-1.tar.gz". A signature passed in is published as it stands, which is how
        // the tests offer bad ones.
        if (signature.empty()) signature = kit_->sign(published, *key_, false, "version:" + version + " file:" + name);
        ordered_json release = {{"version", version}, {"file", name}, {"signature", signature}};
        // Applied last, so an extra field can add to the release, as "notes" does, or replace one
        // of the three set above.
        for (auto& [k, v] : extra.items()) release[k] = v;
        // There is a single release.json, so each publish replaces the release offered before it,
        // while the archives stay in the folder under their own names.
        test::write_file(*root_ / "releases" / "release.json", release.dump());
        return release;
    }

    // The name the next publish_file gives its file.
    static std::string next_file_name(const std::string& version) {
        // The counter runs through the whole suite, so two publishes of the same version get
        // different files. Before a publish, the coming name can be worked out from published_ +
        // 1; after it, from published_.
        return "kavo-" + version + "-" + std::to_string(++published_) + ".tar.gz";
    }

    // Runs one command through the real command table and waits for its answer. The table is built
    // anew for each call, so whatever one command leaves for the next, such as the release found
    // by a check, lives in the states registry.
    Answer call(const std::string& name, ordered_json args) {
        if (!pending) make_pending();
        auto slot = std::make_shared<RecordingReply>();
        auto invocation = test::make_invocation(name, std::move(args), slot);
        // Only an argument shaped like {"channel": ...} gets the recording channel, which is what
        // install() passes as onProgress. Other values get a null pointer.
        invocation.open_channel = [this](const ordered_json& v) -> std::shared_ptr<commands::Channel> {
            return v.is_object() && v.contains("channel") ? channel : nullptr;
        };
        commands::CommandTable table;
        register_update_commands(table);
        EXPECT_TRUE(table.dispatch(invocation, &desktop, *states));
        // The answer can arrive after dispatch has returned, so nothing is read from the slot
        // before this wait ends. The 60 seconds are an upper bound for slow installs, not a delay.
        EXPECT_TRUE(slot->wait(std::chrono::seconds(60)));
        Answer answer;
        // A resolved reply holds JSON text and has to be parsed, while a rejected one is taken
        // over as it is.
        if (slot->resolved) answer.value = ordered_json::parse(*slot->resolved);
        if (slot->rejected) answer.error = *slot->rejected;
        return answer;
    }
    Answer check(const std::string& language = "ja") { return call("check_for_update", {{"language", language}}); }
    Answer install() { return call("install_update", {{"onProgress", {{"channel", 1}}}}); }

    static std::string log_text() {
        // Lines still held by the logger would be missing from the file without this flush.
        log::flush();
        return test::read_file(*root_ / "logs" / "kavo.log");
    }
    // What arrived at the stand-in's update endpoint and release files.
    int update_requests() {
        // Counts every update check since the suite started, so only the difference between two
        // calls says something about one test.
        auto text = standin_->log_text();
        int n = 0;
        for (auto at = text.find("GET /api/v1/updates/"); at != std::string::npos; at = text.find("GET /api/v1/updates/", at + 1)) ++n;
        return n;
    }
    std::vector<std::string> folder_listing() {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(apps)) names.push_back(entry.path().filename().string());
        return names;
    }
    // What a refused install must leave behind: the old image byte for byte, no other file beside
    // it, no restart, and the release back in pending. A failed ASSERT here leaves only this
    // helper, so the calling test goes on.
    void expect_untouched(const Answer& answer, const std::string& code) {
        ASSERT_TRUE(answer.error) << (answer.value ? answer.value->dump() : "");
        EXPECT_EQ((*answer.error)["code"], code) << answer.error->dump();
        EXPECT_EQ(test::read_file(app_image), IMAGE_OLD);
        // Comparing the whole listing also catches a temporary file or a backup left next to the
        // AppImage.
        EXPECT_EQ(folder_listing(), std::vector<std::string>{app_image.filename().string()});
        EXPECT_EQ(desktop.restarts.load(), 0);
        ASSERT_TRUE(pending->peek());  // back for another try
    }

    static test::TempDir* root_;
    static test::Standin* standin_;
    static test::ReleaseKit* kit_;
    static test::SigningKey* key_;
    static test::SigningKey* other_key_;
    static int published_;

    test::TempDir tmp;
    std::filesystem::path apps, app_image;
    UpdaterConfig config;
    // Shared with the registry, so a test can look at, take or replace the very release the
    // commands work on.
    std::shared_ptr<Pending> pending;
    std::unique_ptr<StateRegistry> states;
    test::FakeDesktop desktop;
    std::shared_ptr<RecordingChannel> channel = std::make_shared<RecordingChannel>();
};
test::TempDir* UpdateCommands::root_ = nullptr;
test::Standin* UpdateCommands::standin_ = nullptr;
test::ReleaseKit* UpdateCommands::kit_ = nullptr;
test::SigningKey* UpdateCommands::key_ = nullptr;
test::SigningKey* UpdateCommands::other_key_ = nullptr;
int UpdateCommands::published_ = 0;

TEST_F(UpdateCommands, FindsDownloadsVerifiesAndInstallsARelease) {
    const std::string image = "#!/bin/sh\necho new kavo\n" + std::string(300000, 'n');
    publish("0.2.0", image, {{"notes", "Faster translations"}, {"mandatory", true}});

    auto found = check("ko");
    ASSERT_TRUE(found.value) << found.error->dump();
    // Comparing the dumped text fixes the order of the keys as well as their values, since
    // ordered_json keeps insertion order.
    EXPECT_EQ(found.value->dump(),
              R"({"version":"0.2.0","notes":"Faster translations","mandatory":true,"installable":true})");
    EXPECT_NE(log_text().find("update available: 0.1.1 → 0.2.0 (mandatory)"), std::string::npos);
    EXPECT_NE(standin_->log_text().find("update check from linux x86_64 0.1.1"), std::string::npos);

    auto installed = install();
    ASSERT_TRUE(installed.value) << installed.error->dump();
    EXPECT_TRUE(installed.value->is_null());
    EXPECT_EQ(test::read_file(app_image), image);
    struct stat st {};
    ASSERT_EQ(::stat(app_image.c_str(), &st), 0);
    // The new file must have the old one's mode from SetUp; without the execute bit the app could
    // not be started again.
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    EXPECT_EQ(folder_listing(), std::vector<std::string>{app_image.filename().string()});  // no leftovers
    EXPECT_EQ(desktop.restarts.load(), 1);
    // Install takes the release out of pending, and after a success it is not put back.
    EXPECT_FALSE(pending->peek());
    EXPECT_NE(log_text().find("update 0.2.0 installed; restarting"), std::string::npos);

    // Progress: "downloading" with a growing count up to the length, then "installing".
    auto messages = channel->taken();
    ASSERT_GE(messages.size(), 2u);
    std::uint64_t last = 0;
    // published_ still holds the number used by the publish above, so this is the size of the
    // archive that was just downloaded.
    const auto archive_size = std::filesystem::file_size(*root_ / "releases" / ("kavo-0.2.0-" + std::to_string(published_) + ".tar.gz"));
    // The last message is left out because it is the "installing" one. The rest must grow strictly
    // from 0, so a repeated count fails, and the final count must equal the archive's size.
    for (std::size_t i = 0; i + 1 < messages.size(); ++i) {
        EXPECT_EQ(messages[i].begin().key(), "kind");
        EXPECT_EQ(messages[i]["kind"], "downloading");
        EXPECT_GT(messages[i]["received"].get<std::uint64_t>(), last);
        last = messages[i]["received"].get<std::uint64_t>();
        EXPECT_EQ(messages[i]["total"], archive_size);
    }
    EXPECT_EQ(last, archive_size);
    EXPECT_EQ(messages.back().dump(), R"({"kind":"installing"})");
}

TEST_F(UpdateCommands, NothingNewerAnswersNullAndEmptiesPending) {
    publish("0.2.0", "new");
    ASSERT_TRUE(check().value);
    ASSERT_TRUE(pending->peek());
    // The version in use, an older one, and a pre-release of the version in use. 0.1.1-rc.1 sorts
    // before 0.1.1, so it is no update either.
    for (const char* version : {"0.1.1", "0.1.0", "0.1.1-rc.1"}) {
        publish(version, "same or older");
        auto answer = check();
        ASSERT_TRUE(answer.value) << version;
        EXPECT_TRUE(answer.value->is_null()) << version;
    }
    std::filesystem::remove(*root_ / "releases" / "release.json");  // 204
    auto none = check();
    ASSERT_TRUE(none.value);
    EXPECT_TRUE(none.value->is_null());
    EXPECT_FALSE(pending->peek());
    EXPECT_NE(log_text().find("no update: 0.1.1 is the latest"), std::string::npos);

    // With pending empty the install has nothing to work on, and it answers before any progress
    // message is sent.
    auto gone = install();
    ASSERT_TRUE(gone.error);
    EXPECT_EQ(gone.error->dump(), R"({"code":"update_gone","detail":null})");
    EXPECT_TRUE(channel->taken().empty());
}

TEST_F(UpdateCommands, APreReleaseOfTheNextVersionIsNewer) {
    // 0.2.0-beta.2 comes before 0.2.0 but after the running 0.1.1. This release has no notes and
    // no mandatory field, so the answer shows their defaults, an empty text and false.
    publish("0.2.0-beta.2", "beta");
    auto answer = check();
    ASSERT_TRUE(answer.value);
    EXPECT_EQ((*answer.value)["version"], "0.2.0-beta.2");
    EXPECT_EQ((*answer.value)["notes"], "");
    EXPECT_EQ((*answer.value)["mandatory"], false);
}

TEST_F(UpdateCommands, RefusedBeforeAnyRequest) {
    publish("0.2.0", "new");
    const int before = update_requests();
    // The language goes into a request header, where a line break would begin a header of its own.
    // The check has to fail with the request count unchanged.
    auto line_break = check("ja\nX-Evil: 1");
    ASSERT_TRUE(line_break.error);
    EXPECT_EQ((*line_break.error)["code"], "update_failed");
    EXPECT_EQ(update_requests(), before);
    EXPECT_EQ(log_text().find("could not check for an update: the Accept-Language"), std::string::npos);
}

// A build whose update address is plain http or no URL at all has no
// updates: every check says so without a request, and the log says why once.
TEST_F(UpdateCommands, WithoutAnHttpsAddressUpdatesAreNotAvailableInThisBuild) {
    publish("0.2.0", "new");
    const int before = update_requests();
    auto count = [](const std::string& text, const std::string& line) {
        int n = 0;
        for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
        return n;
    };
    struct Case {
        std::string base_url;
        std::string logged;
    } cases[] = {
        {standin_->http_url(), "updates are not available in this build: the update address does not use https: " +
                                   standin_->http_url()},
        {"no url at all", "updates are not available in this build: the update address is not a URL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base_url);
        config.base_url = c.base_url;
        // A new Pending per address, since the reason is logged once per Pending and not once per
        // process: three checks below add exactly one line.
        make_pending();
        const int logged_before = count(log_text(), c.logged);
        for (int i = 0; i < 3; ++i) {
            auto answer = check();
            ASSERT_TRUE(answer.error);
            EXPECT_EQ(answer.error->dump(), R"({"code":"updates_unavailable","detail":null})");
        }
        EXPECT_EQ(count(log_text(), c.logged), logged_before + 1);
    }
    EXPECT_EQ(update_requests(), before);
    EXPECT_EQ(log_text().find("could not check for an update: the update address"), std::string::npos);
}

// Where the app cannot put a release in place of itself, the release is
// still offered, marked so that the interface sends the user to the website.
TEST_F(UpdateCommands, AReleaseTheAppCannotInstallIsOfferedAsNotInstallable) {
    publish("0.2.0", "new");
    const auto folder_app = apps / "Kavo-folder.AppImage";
    std::filesystem::create_directories(folder_app);
    struct Case {
        const char* what;
        std::function<void(UpdaterConfig&)> change;
        const char* why;
    } cases[] = {
        {"not run from an AppImage", [](UpdaterConfig& c) { c.app_image.reset(); }, "does not run from an AppImage"},
        {"an AppImage that is a folder", [&](UpdaterConfig& c) { c.app_image = folder_app; }, "is not a file"},
        {"no key to verify with", [](UpdaterConfig& c) { c.public_key.clear(); }, "no usable key to verify releases"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case changes its own copy, so one missing piece does not carry over to the next
        // case. The Pending is built by hand because make_pending() would use the unchanged
        // config.
        UpdaterConfig changed = config;
        c.change(changed);
        pending = std::make_shared<Pending>(changed);
        states = std::make_unique<StateRegistry>();
        states->manage(pending);
        auto answer = check();
        ASSERT_TRUE(answer.value) << answer.error->dump();
        EXPECT_EQ((*answer.value)["version"], "0.2.0");
        EXPECT_EQ((*answer.value)["installable"], false);
        EXPECT_NE(log_text().find(c.why), std::string::npos);
        EXPECT_NE(log_text().find("update 0.2.0 is offered through the website: "), std::string::npos);
        // An install asked for all the same fails at once and changes nothing.
        auto install_answer = install();
        ASSERT_TRUE(install_answer.error);
        EXPECT_EQ((*install_answer.error)["code"], "update_failed");
        EXPECT_EQ(test::read_file(app_image), IMAGE_OLD);
        EXPECT_EQ(desktop.restarts.load(), 0);
    }
}

// The new version is in place, but starting it failed: the app says so and
// goes on; there is nothing left to install.
TEST_F(UpdateCommands, AFailedRestartAfterTheInstallIsAnswered) {
    const std::string image = "#!/bin/sh\necho new kavo\n";
    publish("0.2.0", image);
    ASSERT_TRUE(check().value);
    // Makes the fake desktop report a failed restart. The text must reach the answer's detail
    // unchanged.
    desktop.restart_error = "Failed to execute child process (No such file or directory)";
    auto answer = install();
    ASSERT_TRUE(answer.error);
    EXPECT_EQ(answer.error->dump(),
              R"x({"code":"update_restart","detail":"Failed to execute child process (No such file or directory)"})x");
    EXPECT_EQ(test::read_file(app_image), image);
    // The attempt counts although it failed, and it is not repeated.
    EXPECT_EQ(desktop.restarts.load(), 1);
    EXPECT_FALSE(pending->peek());
    EXPECT_NE(log_text().find("update 0.2.0 is installed, but the app could not restart: Failed to execute"),
              std::string::npos);
}

TEST_F(UpdateCommands, AFailedCheckKeepsTheReleaseFoundBefore) {
    publish("0.2.0", "new");
    ASSERT_TRUE(check().value);
    // Queued after the first check, so that the fault meets the second one and a release is
    // already in pending by then.
    standin_->queue_fault({{"fault", "internal-json"}, {"path", "/api/v1/updates/"}});
    auto failed = check();
    ASSERT_TRUE(failed.error);
    EXPECT_EQ((*failed.error)["code"], "update_failed");
    ASSERT_TRUE(pending->peek());
    EXPECT_EQ(pending->peek()->version, "0.2.0");

    config.base_url = "https://127.0.0.1:1";  // nothing listens there
    // The release has to be taken out before make_pending() drops the old Pending, and is then
    // handed to the new one. Without this the last check could not show that an unreachable
    // service leaves an earlier find in place.
    auto kept = pending->take();
    make_pending();
    pending->replace(kept);
    auto unreachable = check();
    ASSERT_TRUE(unreachable.error);
    // A service that cannot be reached gives update_network, while one that answers with an error
    // gave update_failed above.
    EXPECT_EQ((*unreachable.error)["code"], "update_network");
    EXPECT_TRUE(pending->peek());
    EXPECT_NE(log_text().find("could not check for an update: "), std::string::npos);
}

TEST_F(UpdateCommands, RefusesBadSignatures) {
    const std::string image = "#!/bin/sh\necho new kavo\n";
    auto archive = kit_->archive("signed", {{"Kavo.AppImage", image}});
    // The same image with one more line. The tampered cases below publish this file with a
    // signature made over the untouched archive.
    auto tampered = kit_->archive("tampered", {{"Kavo.AppImage", image + "# evil\n"}});
    struct Case {
        const char* what;
        std::filesystem::path file;
        std::string signature;
    } cases[] = {
        {"a signature by another key", archive, kit_->sign(archive, *other_key_)},
        {"a tampered file", tampered, kit_->sign(archive, *key_)},
        {"a tampered file, legacy signature", tampered, kit_->sign(archive, *key_, true)},
        {"a signature that is no Base64", archive, "***"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        publish_file("0.2.0", c.file, c.signature);
        // The check passes although the signature is bad, because signatures are verified only
        // during the install, once the file is there.
        ASSERT_TRUE(check().value);
        // Drops the messages of the previous case, so that the last message looked at below
        // belongs to this install.
        channel->messages.clear();
        auto answer = install();
        expect_untouched(answer, "update_signature");
        // The download had finished and installing had begun when the signature was refused.
        EXPECT_EQ(channel->taken().back().dump(), R"({"kind":"installing"})");
        EXPECT_NE(log_text().find("could not install update 0.2.0: "), std::string::npos);
    }
}

// Here the key and the bytes are right and only the signed comment does not fit the release. That
// is why these cases answer update_failed and not update_signature.
TEST_F(UpdateCommands, RefusesASignatureMadeForAnotherReleaseOrFile) {
    const std::string image = "#!/bin/sh\necho new kavo\n";
    auto archive = kit_->archive("renamed", {{"Kavo.AppImage", image}});
    struct Case {
        const char* what;
        std::string comment;  // "{file}" stands for the published file's name
        bool installs;
    } cases[] = {
        {"minisign's own comment", "", false},
        {"an older version", "version:0.0.1 file:{file}", false},
        {"a version that only starts the same", "version:0.2.0.1 file:{file}", false},
        {"another file", "version:0.2.0 file:kavo-0.0.1.tar.gz", false},
        {"no file", "version:0.2.0", false},
        {"version and file, tab-separated, among other fields", "timestamp:1\tfile:{file}\tversion:0.2.0", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Signed before publishing, under the name it will be published as.
        std::string name = "kavo-0.2.0-" + std::to_string(published_ + 1) + ".tar.gz";
        // With published_ at 7 the name is kavo-0.2.0-8.tar.gz, and "version:0.0.1 file:{file}"
        // becomes "version:0.0.1 file:kavo-0.2.0-8.tar.gz". A comment without the placeholder
        // stays as it is.
        std::string comment = c.comment;
        if (auto at = comment.find("{file}"); at != std::string::npos) comment.replace(at, 6, name);
        // Signing the unpublished archive works because publish_file copies it byte for byte; only
        // the comment ties the signature to the published name.
        publish_file("0.2.0", archive, kit_->sign(archive, *key_, false, comment));
        ASSERT_TRUE(check().value);
        auto answer = install();
        if (c.installs) {
            EXPECT_TRUE(answer.value) << (answer.error ? answer.error->dump() : "");
            EXPECT_EQ(test::read_file(app_image), image);
            // This case really installs, so the old image and the restart count are put back for
            // any case that follows it.
            test::write_file(app_image, IMAGE_OLD);
            desktop.restarts = 0;
            continue;
        }
        expect_untouched(answer, "update_failed");
        EXPECT_NE((*answer.error)["detail"].get<std::string>().find("signature was not made for"), std::string::npos)
            << answer.error->dump();
    }
}

TEST_F(UpdateCommands, AFailedInstallCanBeRetriedAndDownloadsAnew) {
    auto archive = kit_->archive("retry", {{"Kavo.AppImage", "#!/bin/sh\necho retried\n"}});
    publish_file("0.2.0", archive, kit_->sign(archive, *other_key_));
    ASSERT_TRUE(check().value);
    expect_untouched(install(), "update_signature");
    auto first = channel->taken();

    channel->messages.clear();
    auto again = install();  // no new check: the release was put back
    expect_untouched(again, "update_signature");
    auto second = channel->taken();
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(second.front()["received"], first.front()["received"]);  // counted from 0 again
}

TEST_F(UpdateCommands, RefusesAnHttpDownloadAddress) {
    auto release = publish("0.2.0", "new");
    // The first publish puts a properly signed file in place, and this one offers that file at its
    // plain http address. Only the scheme of the address stands in the way.
    auto plain = publish("0.2.0", "new", {{"url", standin_->http_url() + "/releases/" + release["file"].get<std::string>()}});
    ASSERT_TRUE(check().value);
    auto answer = install();
    expect_untouched(answer, "update_failed");
    EXPECT_NE((*answer.error)["detail"].get<std::string>().find("https"), std::string::npos);
    EXPECT_TRUE(channel->taken().empty());  // nothing was downloaded
}

TEST_F(UpdateCommands, RefusesAnArchiveEntryThatLeavesItsFolder) {
    // The first entry is a normal AppImage, so the archive is refused for its second entry and not
    // for lacking an image.
    auto archive = kit_->archive("escape", {{"Kavo.AppImage", "new"}, {"../x", "outside"}});
    publish_file("0.2.0", archive, "");
    ASSERT_TRUE(check().value);
    auto answer = install();
    expect_untouched(answer, "update_failed");
    EXPECT_NE((*answer.error)["detail"].get<std::string>().find(".."), std::string::npos);
    // This is where "../x" would land if the archive were unpacked in the apps folder.
    EXPECT_FALSE(std::filesystem::exists(tmp / "x"));
}

TEST_F(UpdateCommands, RestoresTheAppImageWhenTheNewOneCannotBePutInPlace) {
    publish("0.2.0", "#!/bin/sh\necho new kavo\n");
    int renames = 0;
    // Stands in for the system call and fails the way rename does between two file systems: -1
    // with errno set to EXDEV. The count shows that the install tries once and then gives up.
    config.rename = [&renames](const char*, const char*) {
        ++renames;
        errno = EXDEV;
        return -1;
    };
    make_pending();
    ASSERT_TRUE(check().value);
    auto answer = install();
    EXPECT_EQ(renames, 1);
    expect_untouched(answer, "update_failed");
    EXPECT_NE((*answer.error)["detail"].get<std::string>().find("could not put the new AppImage in place"),
              std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(app_image.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
}

TEST_F(UpdateCommands, WithoutAnAppImageTheInstallFailsClearly) {
    publish("0.2.0", "new");
    config.app_image.reset();
    make_pending();
    // Not running from an AppImage stops only the install; the check still finds the release, and
    // the release is still in pending after the failure.
    ASSERT_TRUE(check().value);
    auto answer = install();
    ASSERT_TRUE(answer.error);
    EXPECT_EQ((*answer.error)["code"], "update_failed");
    EXPECT_NE((*answer.error)["detail"].get<std::string>().find("does not run from an AppImage"), std::string::npos);
    EXPECT_TRUE(pending->peek());
    EXPECT_EQ(desktop.restarts.load(), 0);
}

TEST_F(UpdateCommands, AStalledDownloadFailsAndAChunkedOneHasNoTotal) {
    publish("0.2.0", "#!/bin/sh\necho new kavo\n" + std::string(100000, 's'));
    ASSERT_TRUE(check().value);
    // The stall of 6 seconds is longer than both the stall timeout of 2 and the limit of 5
    // asserted below. An install that waited the stall out would therefore fail the test.
    standin_->queue_fault({{"fault", "stall-mid"}, {"path", "/releases/"}, {"stallMs", 6000}});
    auto start = std::chrono::steady_clock::now();
    auto stalled = install();
    expect_untouched(stalled, "update_network");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

    // Sent in pieces without a length: "total" is null; slow but steady is fine.
    channel->messages.clear();
    // Four steps of 700 ms take about 2.8 seconds, more than the 2 second stall timeout, yet each
    // pause is well below it. The download must succeed, so the timeout measures silence and not
    // total time.
    standin_->queue_fault({{"fault", "slow"}, {"path", "/releases/"}, {"steps", 4}, {"dripMs", 700}});
    // No new check is needed, because the stalled install put the release back.
    auto answer = install();
    ASSERT_TRUE(answer.value) << answer.error->dump();
    auto messages = channel->taken();
    ASSERT_GE(messages.size(), 2u);
    for (std::size_t i = 0; i + 1 < messages.size(); ++i) EXPECT_TRUE(messages[i]["total"].is_null());
}

TEST_F(UpdateCommands, TheLogNamesTheDownloadWithoutItsQuery) {
    auto release = publish("0.2.0", "#!/bin/sh\necho new kavo\n");
    // Points at the first published file, which is the one the signature's comment names. The
    // second publish makes a copy under another name, but the url given there leads here.
    std::string url = standin_->https_url() + "/releases/" + release["file"].get<std::string>();
    // The same signed file, offered at an address with a query.
    publish_file("0.2.0", *root_ / "releases" / release["file"].get<std::string>(),
                 release["signature"].get<std::string>(), {{"url", url + "?token=s3cr3t-signed"}});
    ASSERT_TRUE(check().value);
    auto installed = install();
    ASSERT_TRUE(installed.value) << installed.error->dump();
    auto log = log_text();
    EXPECT_NE(log.find("downloading update 0.2.0 from https://127.0.0.1:"), std::string::npos);
    // Searches the whole log, so the query may not turn up in any other line either.
    EXPECT_EQ(log.find("s3cr3t"), std::string::npos);
}

TEST_F(UpdateCommands, ADownloadOverItsLimitIsRefused) {
    std::string noise(1 << 16, '\0');
    std::uint32_t x = 12345;
    // A linear congruential generator; the unsigned arithmetic wraps, and the shift takes the top
    // byte because the low bits repeat after a short period. The fixed seed gives the same 65536
    // bytes on each run, so the archive stays far above the limit of 1024.
    for (char& c : noise) c = static_cast<char>((x = x * 1103515245 + 12345) >> 24);  // does not compress
    publish("0.2.0", noise);
    config.max_download_bytes = 1024;
    make_pending();
    ASSERT_TRUE(check().value);
    auto answer = install();
    expect_untouched(answer, "update_failed");
    EXPECT_NE((*answer.error)["detail"].get<std::string>().find("larger than 1024 bytes"), std::string::npos);
}

// Works on Pending directly, without the service. The rule is that put_back keeps whichever is
// newer, the release given back or the one found in the meantime.
TEST(PendingUpdate, AFailedInstallNeverReplacesANewerRelease) {
    Pending pending(UpdaterConfig{});
    auto release = [](const char* version) {
        FoundUpdate found;
        found.version = version;
        return found;
    };
    pending.replace(release("0.2.0"));
    auto taken = pending.take();
    ASSERT_TRUE(taken);
    EXPECT_FALSE(pending.peek());

    pending.replace(release("0.3.0"));  // a check while the install ran
    // 0.3.0 is newer than the returned 0.2.0, so it stays.
    pending.put_back(*taken);
    EXPECT_EQ(pending.peek()->version, "0.3.0");

    pending.replace(release("0.1.5"));
    // Now the release held is the older one, 0.1.5, and the returned 0.2.0 takes its place.
    pending.put_back(*taken);
    EXPECT_EQ(pending.peek()->version, "0.2.0");

    pending.replace(std::nullopt);
    // With nothing held there is nothing to compare with, and the returned release is simply kept.
    pending.put_back(release("0.2.0"));
    EXPECT_EQ(pending.peek()->version, "0.2.0");
}

}  // namespace
}  // namespace kavo::updates
