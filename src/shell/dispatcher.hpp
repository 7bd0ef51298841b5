#pragma once
#include "framework/app.hpp"
#include "common/command.hpp"

#include <functional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

// Routes a call by its exact name to its command. Synchronous and deferred
// commands start where the call arrives (the GUI thread); asynchronous ones
// go to `spawn`, and those that wait long get a thread of their own.
class CommandDispatcher {
public:
    using Spawn = std::function<void(std::function<void()>)>;
    explicit CommandDispatcher(std::initializer_list<std::span<const cmd::Command>> fragments);

    // False when no command has this name. `repeated` holds the keys that the
    // page gave twice in an object of `args` (json_reader::Options).
    bool dispatch(fw::App* app, const std::string& name, std::optional<Json> args, json_reader::RepeatedKeys repeated,
                  const fw::Responder& respond, const Spawn& spawn) const;
    std::size_t size() const { return commands_.size(); }

private:
    std::unordered_map<std::string_view, const cmd::Command*> commands_;
};

// The product's command table.
const CommandDispatcher& product_commands();

// The framework's command handler.
bool command_dispatcher(fw::App& app, fw::Invocation& call);
