// Session pictures: from a Base64 block, a file sent with SendUserFile and a
// Codex image URL; refused files and lines; the picture argument; Base64.
#include <sys/stat.h>

#include "base/base64.h"
#include "sessions/session_pictures.h"
#include "record_folders.h"

namespace kavo::sessions::testing {
namespace {

// Checks that session_picture turns a place in a session record (the byte offset of a line, a
// content block index and an optional file index) into a data URL, or into null when no acceptable
// picture is found there. The fixture's helpers write record lines and picture files to disk and
// then ask for the picture at the offset where the line was added. That offset must be taken
// before the append, and the line must be on disk before the question is asked. The last test runs
// read_picture_argument, which builds the Picture from JSON, without any folders.
const std::string PNG_HEAD = std::string("\x89PNG\r\n\x1a\n", 8);
const std::string JPEG_HEAD = "\xFF\xD8\xFF\xE0";

class SessionPictures : public RecordFolders {
protected:
    // Appends `line` to session s1 and answers the picture at its offset.
    ordered_json claude_picture(const std::string& line, std::uint64_t block, std::optional<std::uint64_t> file = {}) {
        fs::path path = claude_file("s1");
        // The size before the append is the offset of the new line's first byte; a missing file
        // counts as 0. Repeated calls in one test grow the same record, so the offset tells the
        // lines apart.
        std::uint64_t at = fs::exists(path) ? fs::file_size(path) : 0;
        append(path, line);
        return session_picture(desktop, *state, Agent::claude_code, "s1", Picture{at, block, file});
    }
    ordered_json sent_file(const fs::path& picture) {
        // The line has one tool_use block with one file, hence block 0 and file 0.
        return claude_picture(sent_line({picture.string()}), 0, 0);
    }
    // `data_member` brings its own leading comma, so an empty string leaves the member out and the
    // line is still valid JSON. The text block has index 0, the image index 1.
    static std::string image_line(const std::string& media_type, const std::string& data_member) {
        return R"({"type":"user","message":{"role":"user","content":[{"type":"text","text":"see"},{"type":"image","source":{"type":"base64","media_type":")" +
               media_type + "\"" + data_member + R"(}}]},"uuid":"u1"})" "\n";
    }
    static std::string sent_line(const std::vector<std::string>& files) {
        // Going through ordered_json escapes the paths, so a quote or backslash in one cannot
        // break the line.
        ordered_json input = {{"files", files}};
        return R"({"type":"assistant","message":{"role":"assistant","content":[{"type":"tool_use","id":"t1","name":"SendUserFile","input":)" +
               input.dump() + R"(}]},"uuid":"a1"})" "\n";
    }
    fs::path picture_file(const std::string& name, const std::string& bytes) {
        fs::path path = dir.path() / "pictures" / name;
        append(path, bytes);
        return path;
    }
};

TEST_F(SessionPictures, ABase64BlockIsAnsweredWithItsDataUnchanged) {
    EXPECT_EQ(claude_picture(image_line("image/png", R"(,"data":"iVBORw0KGgo=")"), 1), "data:image/png;base64,iVBORw0KGgo=");
}

TEST_F(SessionPictures, ABlockThatIsNoPictureOfTheFourKindsGivesNull) {
    // In order: a type that is no image, an image without data, an SVG, and data that reads
    // "><script> once the JSON is unescaped, with characters outside the Base64 alphabet.
    const std::string cases[] = {
        image_line("application/pdf", R"(,"data":"JVBERi0=")"),
        image_line("image/png", ""),
        image_line("image/svg+xml", R"(,"data":"PHN2Zz4=")"),
        image_line("image/png", R"(,"data":"\"><script>")"),
    };
    for (const std::string& line : cases) EXPECT_EQ(claude_picture(line, 1), nullptr) << line;
    EXPECT_EQ(claude_picture(image_line("image/png", R"(,"data":"iVBORw0KGgo=")"), 0), nullptr);  // the text block
    EXPECT_EQ(claude_picture(image_line("image/png", R"(,"data":"iVBORw0KGgo=")"), 2), nullptr);  // no such block
}

TEST_F(SessionPictures, AFileSentWithSendUserFileIsReadByItsIndex) {
    const std::string jpeg = JPEG_HEAD + "rest of the picture";
    // The upper-case extension is accepted, while b.txt is refused for its name although its bytes
    // start like a JPEG.
    fs::path a = picture_file("a.JPG", jpeg), b = picture_file("b.txt", JPEG_HEAD);
    const std::string line = sent_line({a.string(), b.string()});
    EXPECT_EQ(claude_picture(line, 0, 0), "data:image/jpeg;base64," + base64_encode(jpeg));
    EXPECT_EQ(claude_picture(line, 0, 1), nullptr);               // not a picture's name
    EXPECT_EQ(claude_picture(line, 0, std::nullopt), nullptr);    // no file index
    EXPECT_EQ(claude_picture(line, 0, 2), nullptr);               // no such file
}

TEST_F(SessionPictures, TheMediaTypeComesFromThePicturesOwnBytes) {
    struct Case {
        std::string name, bytes, media_type;
    };
    // d.png holds JPEG bytes and must be answered as image/jpeg, so the extension does not choose
    // the type. The WebP text needs its explicit length of 16: it contains NUL bytes, and without
    // the length the string would end after 5 bytes.
    const Case cases[] = {
        {"a.png", PNG_HEAD + "x", "image/png"},
        {"b.gif", "GIF89a....", "image/gif"},
        {"c.webp", std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), "image/webp"},
        {"d.png", JPEG_HEAD + "x", "image/jpeg"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sent_file(picture_file(c.name, c.bytes)), "data:" + c.media_type + ";base64," + base64_encode(c.bytes))
            << c.name;
}

TEST_F(SessionPictures, SentFilesThatAreNoPlainPicturesAreRefused) {
    // A plain read-only open of a FIFO without a writer blocks, so a reader that did not check the
    // kind of file would hang here.
    fs::path fifo = dir.path() / "pictures" / "pipe.png";
    // mkfifo does not create parent folders, and no picture has been written yet.
    fs::create_directories(fifo.parent_path());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::path zero = dir.path() / "pictures" / "zero.png";
    // The name looks like a picture, but the link leads to a device that yields bytes without end.
    fs::create_symlink("/dev/zero", zero);
    // The two SVG rows differ in name alone: the extension of svg.png is acceptable, so its bytes
    // have to give it away.
    const fs::path refused[] = {
        fifo,
        zero,
        picture_file("svg.svg", "<svg xmlns='http://www.w3.org/2000/svg'/>"),
        picture_file("svg.png", "<svg xmlns='http://www.w3.org/2000/svg'/>"),
        picture_file("empty.png", ""),
        dir.path() / "pictures" / "missing.png",
        "relative/a.png",
    };
    for (const fs::path& path : refused) EXPECT_EQ(sent_file(path), nullptr) << path;
}

TEST_F(SessionPictures, ASentFileOfTheLimitIsReadAndOneByteMoreIsNot) {
    // The head counts towards the limit, so the filler is shorter by its 8 bytes and the file has
    // exactly SENT_PICTURE_LIMIT bytes.
    std::string bytes = PNG_HEAD + std::string(SENT_PICTURE_LIMIT - PNG_HEAD.size(), 'p');
    fs::path at_limit = picture_file("limit.png", bytes);
    ordered_json answer = sent_file(at_limit);
    // get_ref throws on a value of another type, so a null answer has to stop the test here.
    ASSERT_TRUE(answer.is_string());
    // Base64 writes 4 characters for each started group of 3 bytes; 8 bytes would give (8 + 2) / 3
    // * 4 = 12.
    EXPECT_EQ(answer.get_ref<const std::string&>().size(), std::string("data:image/png;base64,").size() + (bytes.size() + 2) / 3 * 4);
    EXPECT_EQ(sent_file(picture_file("over.png", bytes + "p")), nullptr);
}

TEST_F(SessionPictures, ACodexImageUrlIsAnsweredUnchanged) {
    const std::string id = "0199a0b1-1111-7222-8333-944445555666";
    fs::path path = codex_file(id);
    // The lambda below calls file_size, which throws for a missing file, so the meta line goes in
    // first.
    append(path, codex_meta(id));
    auto picture = [&](const std::string& url) {
        std::uint64_t at = fs::file_size(path);
        append(path, R"({"type":"response_item","payload":{"type":"message","role":"user","content":[{"type":"input_text","text":"a"},{"type":"input_text","text":"b"},{"type":"input_image","image_url":)" +
                         json_text(url) + "}]}}\n");
        // Block 2 is the input_image, after two input_text items.
        return session_picture(desktop, *state, Agent::codex, id, Picture{at, 2, std::nullopt});
    };
    EXPECT_EQ(picture("data:image/webp;base64,UklGRhAAAABXRUJQ"), "data:image/webp;base64,UklGRhAAAABXRUJQ");
    EXPECT_EQ(picture("https://example.org/a.png"), nullptr);
    EXPECT_EQ(picture("data:image/svg+xml;base64,PHN2Zz4="), nullptr);
    EXPECT_EQ(picture("data:image/png,raw"), nullptr);
}

TEST_F(SessionPictures, AnOffsetInsideALineOrPastTheEndGivesNull) {
    fs::path path = claude_file("s1");
    append(path, image_line("image/png", R"(,"data":"iVBORw0KGgo=")"));
    // Offset 5 falls inside the line, 1 << 20 lies past the end, and "nobody" has no record. The
    // last check finds the picture at offset 0, so these nulls come from the place asked for and
    // not from the line.
    EXPECT_EQ(session_picture(desktop, *state, Agent::claude_code, "s1", Picture{5, 1, std::nullopt}), nullptr);
    EXPECT_EQ(session_picture(desktop, *state, Agent::claude_code, "s1", Picture{1u << 20, 1, std::nullopt}), nullptr);
    EXPECT_EQ(session_picture(desktop, *state, Agent::claude_code, "nobody", Picture{0, 1, std::nullopt}), nullptr);
    EXPECT_EQ(session_picture(desktop, *state, Agent::claude_code, "s1", Picture{0, 1, std::nullopt}),
              "data:image/png;base64,iVBORw0KGgo=");
}

TEST_F(SessionPictures, WithoutTheWindowOrFollowingNothingIsRead) {
    append(claude_file("s1"), image_line("image/png", R"(,"data":"iVBORw0KGgo=")"));
    desktop.window_exists = false;
    EXPECT_EQ(session_picture(desktop, *state, Agent::claude_code, "s1", Picture{0, 1, std::nullopt}), nullptr);
    // Restored so that the next null can come from the follows_sessions setting alone.
    desktop.window_exists = true;
    state->settings.lock()->follows_sessions = false;
    EXPECT_EQ(session_picture(desktop, *state, Agent::claude_code, "s1", Picture{0, 1, std::nullopt}), nullptr);
    EXPECT_EQ(*state->follower->lock(), nullptr);
}

TEST(PictureArgument, ObjectAndArrayForms) {
    struct Case {
        const char* json;
        Picture picture;
    };
    // Unknown members are ignored, a null file equals an absent one, and the array form goes by
    // position.
    const Case cases[] = {
        {R"({"at":10,"block":2})", {10, 2, std::nullopt}},
        {R"({"at":10,"block":2,"file":null,"other":"x"})", {10, 2, std::nullopt}},
        {R"({"at":10,"block":2,"file":1})", {10, 2, 1}},
        {R"([10,2])", {10, 2, std::nullopt}},
        {R"([10,2,null])", {10, 2, std::nullopt}},
        {R"([10,2,3])", {10, 2, 3}},
    };
    for (const Case& c : cases) {
        auto picture = read_picture_argument(ordered_json::parse(c.json));
        ASSERT_TRUE(picture) << c.json << ": " << picture.error();
        EXPECT_EQ(*picture, c.picture) << c.json;
    }
    // 1.5 is rejected rather than rounded, and a bare number is neither of the two forms.
    EXPECT_EQ(read_picture_argument(ordered_json::parse(R"({"at":1})")).error(), "missing field `block`");
    EXPECT_EQ(read_picture_argument(ordered_json::parse(R"({"at":1.5,"block":0})")).error(),
              "invalid type: floating point `1.5`, expected u64");
    EXPECT_EQ(read_picture_argument(ordered_json::parse("7")).error(), "invalid type: integer `7`, expected struct Picture");
}

}  // namespace
}  // namespace kavo::sessions::testing
