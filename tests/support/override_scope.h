#pragma once

#include <type_traits>
#include <utility>

namespace quilra::test {

// Installs a process-wide seam (an override, a messenger, a forced code path) for the scope's
// lifetime and puts the default back when it ends, also when an assertion returns early:
//
//     test::OverrideScope dirs{&StandardDirs::setOverride, &fixedDirs};
//
// Declare it after the object it installs, so that the seam lets go of the object first.
template <typename Arg>
class [[nodiscard]] OverrideScope {
public:
    using Value = std::remove_cvref_t<Arg>;

    OverrideScope(void (*install)(Arg), std::type_identity_t<Value> value, Value restore = Value{})
        : _install(install), _restore(std::move(restore))
    {
        _install(value);
    }
    ~OverrideScope() { _install(_restore); }

    OverrideScope(const OverrideScope&) = delete;
    OverrideScope& operator=(const OverrideScope&) = delete;

private:
    void (*_install)(Arg);
    Value _restore;
};

} // namespace quilra::test
