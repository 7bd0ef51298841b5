#include "shell/dispatcher.hpp"

#include <cstdio>

CommandDispatcher::CommandDispatcher(std::initializer_list<std::span<const cmd::Command>> fragments) {
    for (const auto& fragment : fragments)
        for (const auto& command : fragment) {
            if (!commands_.emplace(command.name, &command).second) {
                std::fprintf(stderr, "command %.*s is registered twice\n", static_cast<int>(command.name.size()),
                             command.name.data());
                std::abort();
            }
        }
}

namespace {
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

bool CommandDispatcher::dispatch(fw::App* app, const std::string& name, std::optional<Json> args, std::string text,
                                 const fw::Responder& respond, const Spawn& spawn) const {
    const auto it = commands_.find(name);
    if (it == commands_.end()) return false;
    const cmd::Command& command = *it->second;
    if (command.mode == cmd::Mode::Sync) {
        respond(run_guarded(command, cmd::Call{command.name, args ? &*args : nullptr, app, text}));
        return true;
    }
    spawn([&command, app, args = std::move(args), text = std::move(text), respond] {
        respond(run_guarded(command, cmd::Call{command.name, args ? &*args : nullptr, app, text}));
    });
    return true;
}

bool command_dispatcher(fw::App& app, fw::Invocation& call) {
    return product_commands().dispatch(&app, call.command, std::move(call.args), std::move(call.text), call.respond,
                                       [&app](std::function<void()> work) { app.spawn(std::move(work)); });
}
