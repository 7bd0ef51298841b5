/*
 * Looks a command up by name and runs it in the way its mode asks: at once, through the caller's
 * spawn function, on a detached thread, or as a deferred start that is handed the responder.
 * Results and failure texts go to the responder; the return value of dispatch tells only whether
 * the name was known.
 */
#include "shell/dispatcher.hpp"

#include <cstdio>
#include <memory>
#include <system_error>
#include <thread>

CommandDispatcher::CommandDispatcher(std::initializer_list<std::span<const cmd::Command>> fragments) {
    for (const auto& fragment : fragments)
        for (const auto& command : fragment) {
            // Both the key and the value refer to the caller's arrays, so these must outlive the
            // dispatcher.
            if (!commands_.emplace(command.name, &command).second) {
                std::fprintf(stderr, "command %.*s is registered twice\n", static_cast<int>(command.name.size()),
                             command.name.data());
                std::abort();
            }
        }
}

namespace {
// Turns an exception into an error reply; on a detached thread an escaping one would end the whole
// program.
fw::Reply run_guarded(const cmd::Command& command, const cmd::Call& call) {
    try {
        return cmd::run_text(command, call);
    } catch (const std::exception& e) {
        return std::unexpected(std::string(command.name) + " failed: " + e.what());
    } catch (...) {
        return std::unexpected(std::string(command.name) + " failed");
    }
}
}  // namespace

bool CommandDispatcher::dispatch(fw::App* app, const std::string& name, std::optional<Json> args,
                                 json_reader::RepeatedKeys repeated, const fw::Responder& respond,
                                 const Spawn& spawn) const {
    const auto it = commands_.find(name);
    if (it == commands_.end()) return false;
    const cmd::Command& command = *it->second;
    // The notes name the storage of the arguments' objects: the two travel
    // together, never copied.
    struct Arguments {
        std::optional<Json> args;
        json_reader::RepeatedKeys repeated;
        cmd::Call call(const cmd::Command& command, fw::App* app) const {
            return cmd::Call{command.name, args ? &*args : nullptr, app, &repeated};
        }
    };
    // Spawn takes a std::function, whose target must be copyable: copies of the closure share this
    // one object, which lives until the last of them is gone.
    auto held = std::make_shared<const Arguments>(std::move(args), std::move(repeated));
    const auto failed = [&command](const char* why) {
        return fw::Reply(std::unexpected(std::string(command.name) + " failed" + why));
    };
    switch (command.mode) {
    case cmd::Mode::Sync:
        respond(run_guarded(command, held->call(command, app)));
        break;
    case cmd::Mode::Async:
        spawn([&command, app, held, respond] { respond(run_guarded(command, held->call(command, app))); });
        break;
    case cmd::Mode::OwnThread:
        try {
            std::thread([&command, app, held, respond] {
                respond(run_guarded(command, held->call(command, app)));
            }).detach();
        } catch (const std::system_error&) {
            respond(failed(": no thread could be started"));
        }
        break;
    case cmd::Mode::Deferred:
        // The responder answers once; a start that throws after answering is
        // not heard twice.
        try {
            // The call points into held, which is released when dispatch returns, so a deferred
            // command must take whatever it needs later during its start.
            command.start_text(held->call(command, app), cmd::keys_of(command), respond);
        } catch (const std::exception& e) {
            respond(std::unexpected(std::string(command.name) + " failed: " + e.what()));
        } catch (...) {
            respond(failed(""));
        }
        break;
    }
    return true;
}

// args and repeated are moved out of the invocation even when the name is unknown and false comes
// back.
bool command_dispatcher(fw::App& app, fw::Invocation& call) {
    return product_commands().dispatch(&app, call.command, std::move(call.args), std::move(call.repeated), call.respond,
                                       [&app](std::function<void()> work) { app.spawn(std::move(work)); });
}
