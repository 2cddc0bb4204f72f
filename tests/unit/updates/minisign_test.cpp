/*
 * Checks that update files are accepted only with a matching minisign signature. A ReleaseKit
 * makes keys and signs a temporary file; the fixture's verify then parses the signature, parses
 * the public key and checks the file, stopping at the first failure. The base64 helpers open a
 * signature or key so that a test can alter its text and pack it again. Refusals must carry the
 * signature kind, which sets them apart from other update failures.
 */
#include <gtest/gtest.h>

#include <sodium.h>

#include "support/release_kit.h"
#include "support/temp_dir.h"
#include "updates/minisign.h"

using namespace kavo;
using namespace kavo::updates;

namespace {

// The members are initialized in the order of declaration, and each builds on those above it: kit
// needs tmp, key needs kit. Reordering them would use an object before it exists.
class Minisign : public ::testing::Test {
protected:
    test::TempDir tmp;
    test::ReleaseKit kit{tmp / "kit"};
    test::SigningKey key = kit.make_key("maker");
    std::filesystem::path file = tmp / "release.bin";

    void SetUp() override { test::write_file(file, std::string(100000, 'k') + "end"); }

    Expected<Unit, UpdateError> verify(const std::string& signature, const std::string& public_key) {
        auto sig = parse_signature(signature);
        if (!sig) return unexpected(sig.error());
        auto pk = parse_public_key(public_key);
        // The tests pass only well-formed keys here, so a parse failure is reported at once.
        // Otherwise it could pass for the refusal that a test expects.
        EXPECT_TRUE(pk) << (pk ? "" : pk.error());
        if (!pk) return unexpected(update_failed(pk.error()));
        return verify_file(file, *sig, *pk);
    }
};

std::string base64(const std::string& bytes) {
    // The length from sodium includes the terminating NUL: 3 bytes give 4 characters plus 1. The
    // pop_back below removes it.
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.pop_back();
    return out;
}

std::string unbase64(const std::string& text) {
    // Decoded data is never longer than its base64 text, so this size is enough; n then gives the
    // real length.
    std::string out(text.size(), '\0');
    size_t n = 0;
    sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr, &n,
                      nullptr, sodium_base64_VARIANT_ORIGINAL);
    out.resize(n);
    return out;
}

}  // namespace

TEST_F(Minisign, VerifiesPrehashedAndLegacySignatures) {
    auto prehashed = parse_signature(kit.sign(file, key));
    ASSERT_TRUE(prehashed);
    EXPECT_TRUE(prehashed->prehashed);
    EXPECT_TRUE(verify(kit.sign(file, key), key.public_base64));

    // The legacy form signs the file's bytes directly, the prehashed form signs a BLAKE2b hash of
    // them.
    auto legacy = parse_signature(kit.sign(file, key, true));
    ASSERT_TRUE(legacy);
    EXPECT_FALSE(legacy->prehashed);
    EXPECT_TRUE(verify(kit.sign(file, key, true), key.public_base64));
}

TEST_F(Minisign, AcceptsThePublicKeyAsFileOrKeyLine) {
    // public_base64 wraps the whole key file, a comment line followed by the key line. The next
    // two statements cut out that second line without its newline.
    std::string file_text = unbase64(key.public_base64);
    std::string key_line = file_text.substr(file_text.find('\n') + 1);
    key_line = key_line.substr(0, key_line.find('\n'));
    auto a = parse_public_key(key.public_base64);
    auto b = parse_public_key(file_text);
    auto c = parse_public_key(key_line);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->key, b->key);
    EXPECT_EQ(a->key, c->key);
    EXPECT_EQ(a->key_id, c->key_id);
    EXPECT_FALSE(parse_public_key(""));
    EXPECT_FALSE(parse_public_key("bm90IGEga2V5"));
}

TEST_F(Minisign, RefusesOtherKeysAndAlteredFiles) {
    // Both signatures are made before the file is rewritten below, so they belong to the old
    // content.
    const std::string good = kit.sign(file, key);
    const std::string good_legacy = kit.sign(file, key, true);
    auto other = kit.make_key("stranger");

    // A signature by another key.
    auto by_other = verify(kit.sign(file, other), key.public_base64);
    ASSERT_FALSE(by_other);
    EXPECT_EQ(by_other.error().kind, UpdateError::Kind::signature);

    // The right signature checked against another key.
    EXPECT_FALSE(verify(good, other.public_base64));

    // A file changed after signing, in both forms.
    test::write_file(file, std::string(100000, 'k') + "End");
    for (const auto& sig : {good, good_legacy}) {
        auto tampered = verify(sig, key.public_base64);
        ASSERT_FALSE(tampered);
        EXPECT_EQ(tampered.error().kind, UpdateError::Kind::signature);
    }
}

TEST_F(Minisign, RefusesAForgedTrustedComment) {
    std::string text = unbase64(kit.sign(file, key));
    // 18 is the length of the search text, so the insertion lands at the start of the comment. The
    // leading newline keeps the search from matching inside "untrusted comment" on the first line.
    // The file's own signature still fits, so only the signature over the comment can reveal the
    // change.
    auto at = text.find("\ntrusted comment: ") + 18;
    text.insert(at, "x");
    auto forged = verify(base64(text), key.public_base64);
    ASSERT_FALSE(forged);
    EXPECT_EQ(forged.error().kind, UpdateError::Kind::signature);
    EXPECT_NE(forged.error().text.find("trusted comment"), std::string::npos);
}

TEST_F(Minisign, UnreadableSignaturesAreSignatureErrors) {
    // Each text fails at a later stage: not base64, not text, too few lines, and finally the right
    // four lines with signature fields that are too short.
    for (const std::string& bad : {std::string("%%%not base64"), base64("\xff\xfe not text"), base64("just text"),
                                   base64("untrusted comment: x\nAAAA\ntrusted comment: y\nAAAA\n")}) {
        auto parsed = parse_signature(bad);
        ASSERT_FALSE(parsed) << bad;
        EXPECT_EQ(parsed.error().kind, UpdateError::Kind::signature) << bad;
    }
}
