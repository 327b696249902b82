#pragma once

#include "tovalin/platform/IGlobalHotKeyManager.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tovalin::Testing {

// A global hot-key service that records what it is asked, answers with a status the test picks per
// registration name and lets the test press a registered hot key.
class FakeGlobalHotKeyManager final : public IGlobalHotKeyManager {
public:
    struct Log {
        std::vector<GlobalHotKeyRequest> registered;
        std::vector<std::string> unregistered;
        // The callbacks of the live registrations by name.
        std::map<std::string, std::function<void()>> live;
    };

    std::int32_t GetAvailability() override { return availability; }

    GlobalHotKeyRegistrationResult Register(const GlobalHotKeyRequest& request, std::function<void()> callback) override
    {
        log->registered.push_back(request);
        if (const auto refused = statusByName.find(request.Name); refused != statusByName.end())
            return { nullptr, refused->second };
        log->live[request.Name] = std::move(callback);
        return { std::make_unique<Registration>(log, request.Name), 0 };
    }

    // Names of the registrations asked for so far, in order.
    std::vector<std::string> RegisteredNames() const
    {
        std::vector<std::string> names;
        for (const GlobalHotKeyRequest& request : log->registered)
            names.push_back(request.Name);
        return names;
    }

    bool IsLive(const std::string& name) const { return log->live.count(name) != 0; }

    // Runs the callback as the hidden window does when the hot key is pressed.
    void Press(const std::string& name) const
    {
        const std::function<void()> callback = log->live.at(name);
        callback();
    }

    std::int32_t availability = 0;
    // Names whose registration fails with the status; the others succeed.
    std::map<std::string, std::int32_t> statusByName;
    std::shared_ptr<Log> log = std::make_shared<Log>();

private:
    class Registration final : public IGlobalHotKeyRegistration {
    public:
        Registration(std::shared_ptr<Log> log, std::string name) : m_log(std::move(log)), m_name(std::move(name)) {}
        ~Registration() override
        {
            m_log->unregistered.push_back(m_name);
            m_log->live.erase(m_name);
        }
        bool IsRegistered() override { return true; }
        Subscription SubscribeChanged(std::function<void()>) override { return {}; }

    private:
        std::shared_ptr<Log> m_log;
        std::string m_name;
    };
};

} // namespace Tovalin::Testing
