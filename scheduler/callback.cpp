/*
 * Keeps the function by value, moved into the member, so Run calls the callback's own copy.
 */
#include "scheduler/callback.h"

#include <utility>

namespace cairn {
namespace callback {

Callback::~Callback() = default;

CallbackStdFunction::CallbackStdFunction(std::function<void()> function)
    : function_(std::move(function)) {}

void CallbackStdFunction::Run() { function_(); }

}  // namespace callback
}  // namespace cairn
