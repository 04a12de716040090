#pragma once

#include <memory>

namespace kivora {

// Lets a coroutine tell, once it resumes, whether the object it works for still exists:
// take `watch()` before a co_await and return at once when it has expired afterwards.
class LifeToken {
public:
    LifeToken() = default;
    LifeToken(const LifeToken&) : LifeToken() {}
    LifeToken& operator=(const LifeToken&) { return *this; }

    std::weak_ptr<void> watch() const { return m_token; }

private:
    std::shared_ptr<void> m_token = std::make_shared<char>();
};

} // namespace kivora
