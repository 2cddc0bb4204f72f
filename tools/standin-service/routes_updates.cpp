// The update endpoint and the release files. A folder given at start holds
// "release.json" ({"version", "notes", "file", "mandatory", "pub_date"}) and
// the file it names, signed beside it as "<file>.minisig". Without a newer
// release the endpoint answers 204. A "signature" or "url" in release.json
// is offered as it is, for tests of bad signatures and foreign addresses.
#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <openssl/evp.h>

#include "reply.h"
#include "routes.h"

namespace standin {

namespace {

// Nothing is returned when the file cannot be opened; an empty file gives an empty string instead.
std::optional<std::string> read_whole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string base64(const std::string& bytes) {
    // Four characters for each started group of three bytes, plus one for the NUL that
    // EVP_EncodeBlock appends. Five bytes need 8 + 1; the call returns 8, and the resize drops the
    // NUL.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// Semantic-version order: numbers first, then a release above its pre-releases.
int compare_versions(const std::string& a, const std::string& b) {
    auto split = [](const std::string& v) {
        std::string core = v.substr(0, v.find_first_of("-+"));
        std::string pre;
        // From "1.2.0-rc.1+7" this takes "rc.1", and the core above is "1.2.0". Without a plus
        // sign the length wraps to a huge number, which substr cuts to the end of the string.
        if (auto dash = v.find('-'); dash != std::string::npos) pre = v.substr(dash + 1, v.find('+') - dash - 1);
        std::vector<long> nums;
        std::stringstream in(core);
        for (std::string part; std::getline(in, part, '.');) nums.push_back(std::atol(part.c_str()));
        // Pads or trims to three numbers, so "1.2" compares equal to "1.2.0".
        nums.resize(3, 0);
        return std::make_pair(nums, pre);
    };
    auto [na, pa] = split(a);
    auto [nb, pb] = split(b);
    // Vectors compare number by number, which puts 1.10.0 above 1.9.0.
    if (na != nb) return na < nb ? -1 : 1;
    if (pa == pb) return 0;
    if (pa.empty()) return 1;
    if (pb.empty()) return -1;
    return pa < pb ? -1 : 1;
}

// Without separators and dot names, the joined path names a direct entry of the releases folder.
bool plain_file_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos;
}

}  // namespace

void add_update_routes(httplib::Server& server, Context& ctx, bool tls) {
    server.Get(R"(/api/v1/updates/([^/]+)/([^/]+)/([^/]+))", route(ctx, [tls](Call& call) {
        std::string target = call.req.matches[1], arch = call.req.matches[2], current = call.req.matches[3];
        const auto& dir = call.ctx.options.releases_dir;
        auto text = dir.empty() ? std::nullopt : read_whole(dir / "release.json");
        // Parsing without exceptions yields a discarded value for bad JSON, which is no object. An
        // unset folder, an unreadable file, broken JSON and a missing version therefore all end in
        // the 204 below.
        ojson release = text ? ojson::parse(*text, nullptr, false) : ojson();
        auto version = release.is_object() ? text_field(release, "version") : std::nullopt;
        // An equal version also counts as nothing newer.
        if (!version || compare_versions(*version, current) <= 0) {
            log_line(fmt::format("update check from {} {} {}: nothing newer", target, arch, current));
            call.res.status = 204;
            return;
        }
        std::string file = text_field(release, "file").value_or("");
        std::string signature = text_field(release, "signature").value_or("");
        // The ".minisig" file is read only when release.json gives no signature or an empty one.
        // If neither supplies one, the field goes out empty.
        if (signature.empty() && plain_file_name(file)) {
            if (auto sig = read_whole(dir / (file + ".minisig"))) signature = base64(*sig);
        }
        // Built from the Host header, so the download goes to the address the client used for this
        // check, and on to the release route below.
        std::string url = fmt::format("{}://{}/releases/{}", tls ? "https" : "http",
                                      call.req.get_header_value("Host"), file);
        if (auto given = text_field(release, "url")) url = *given;
        ojson record = ojson::object();
        record["version"] = *version;
        if (auto notes = text_field(release, "notes")) record["notes"] = *notes;
        record["pub_date"] = text_field(release, "pub_date").value_or(now_text());
        // The key joins both path parts: "linux" and "x86_64" become "linux-x86_64".
        record["platforms"][target + "-" + arch] = ojson{{"url", url}, {"signature", signature}};
        if (release.contains("mandatory")) record["mandatory"] = release["mandatory"];
        log_line(fmt::format("update check from {} {} {}: offering {}", target, arch, current, *version));
        send_json(call, record);
    }));

    server.Get(R"(/releases/([^/]+))", route(ctx, [](Call& call) {
        std::string name = call.req.matches[1];
        const auto& dir = call.ctx.options.releases_dir;
        // An unset folder, a name that is not plain and an unreadable file all give the same 404.
        auto bytes = dir.empty() || !plain_file_name(name) ? std::nullopt : read_whole(dir / name);
        if (!bytes) return send_error(call, 404, "not_found", "no such release file");
        send_bytes(call, std::move(*bytes), "application/octet-stream");
    }));
}

}  // namespace standin
