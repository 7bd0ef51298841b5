// secret_probe set|get|delete <account> [time-limit-ms]
// Runs one credential-store command (the secret of "set" comes from standard
// input) and prints its JSON reply, or "error: " and the message.
#include "services/secret_commands.hpp"
#include "services/secret_store.hpp"
#include "support/command_call.hpp"

#include <algorithm>
#include <iostream>
#include <iterator>
#include <string>

namespace {

// Prints the form that the tests compare: a JSON text, or the message after "error: ".
void print(const std::expected<Json, std::string>& reply) {
    if (reply) std::cout << reply->dump() << "\n";
    else std::cout << "error: " << reply.error() << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: secret_probe set|get|delete <account> [time-limit-ms]\n";
        return 2;
    }
    const std::string op = argv[1], account = argv[2];
    std::string secret;
    // Reads to the end of input without skipping anything, so spaces and line breaks belong to the
    // secret.
    if (op == "set") secret.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());

    // With a time limit the store is called directly, as the command arguments below carry only
    // the account and the secret.
    if (argc > 3) {
        const std::chrono::milliseconds limit(std::stoll(argv[3]));
        if (op == "set") {
            auto r = secret_store::set(account, secret, limit);
            // A success without a value becomes JSON null, so it prints as "null".
            print(r ? std::expected<Json, std::string>(nullptr) : std::unexpected(r.error()));
        } else if (op == "get") {
            auto r = secret_store::get(account, limit);
            print(r ? std::expected<Json, std::string>(Json(*r)) : std::unexpected(r.error()));
        } else {
            auto r = secret_store::remove(account, limit);
            print(r ? std::expected<Json, std::string>(nullptr) : std::unexpected(r.error()));
        }
        return 0;
    }

    const std::string name = "native_secret_" + op;
    Json args = {{"account", account}};
    if (op == "set") args["secret"] = secret;
    // The name is looked up first, so an unknown operation ends with status 2. A command that
    // fails still ends with 0, and the caller has to read its text.
    if (std::ranges::any_of(secret_commands(), [&](const cmd::Command& c) { return c.name == name; })) {
        print(testsupport::call(secret_commands(), name, args));
        return 0;
    }
    std::cerr << "unknown operation " << op << "\n";
    return 2;
}
