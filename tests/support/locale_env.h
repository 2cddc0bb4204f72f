#pragma once
// Sets the locale environment for one test and puts the old one back.
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace kavo::test {

class LocaleEnv {
public:
    // Clears LANGUAGE, LC_ALL, LC_MESSAGES and LANG, then sets the given ones.
    explicit LocaleEnv(const std::map<std::string, std::string>& values = {}) {
        for (const char* name : NAMES) {
            const char* old = std::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
            ::unsetenv(name);
        }
        for (const auto& [name, value] : values) ::setenv(name.c_str(), value.c_str(), 1);
    }
    ~LocaleEnv() {
        for (const auto& [name, value] : saved_) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
    }
    LocaleEnv(const LocaleEnv&) = delete;
    LocaleEnv& operator=(const LocaleEnv&) = delete;

private:
    static constexpr const char* NAMES[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace kavo::test
