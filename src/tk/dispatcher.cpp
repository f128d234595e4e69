#include "tk/dispatcher.hpp"

#include <tcl.h>
#include <tk.h>

#include <atomic>
#include <exception>
#include <mutex>
#include <new>
#include <utility>

#include "tk/error_log.hpp"

namespace vistrel::tk {

struct Dispatcher::State {
    Tcl_ThreadId tk_thread = nullptr;
    std::mutex mutex;  // orders posts against shutdown
    std::atomic<bool> alive{true};
};

namespace {

struct Payload {
    std::shared_ptr<Dispatcher::State> state;
    std::function<void()> work;
};

// Tcl frees the event itself (ckfree), so it carries only a pointer.
struct PostedEvent {
    Tcl_Event header;  // must come first
    Payload* payload;
};

int run_posted(Tcl_Event* event, int flags) {
    // Posted work is a zero-delay timer: it waits while a caller services
    // only other kinds of events.
    if ((flags & TCL_TIMER_EVENTS) == 0) {
        return 0;
    }
    const std::unique_ptr<Payload> payload(reinterpret_cast<PostedEvent*>(event)->payload);
    if (!payload->state->alive.load()) {
        return 1;
    }
    try {
        payload->work();
    } catch (const std::exception& e) {
        log_error("posted callback failed", e.what());
    } catch (...) {
        log_error("posted callback failed", "unknown C++ exception");
    }
    return 1;
}

int drop_if_ours(Tcl_Event* event, ClientData state) {
    if (event->proc != run_posted) {
        return 0;
    }
    Payload* payload = reinterpret_cast<PostedEvent*>(event)->payload;
    if (payload->state.get() != state) {
        return 0;
    }
    delete payload;
    return 1;
}

}  // namespace

Dispatcher::Dispatcher() : state_(std::make_shared<State>()) {
    state_->tk_thread = Tcl_GetCurrentThread();
}

bool Dispatcher::post(std::function<void()> work) {
    auto payload = std::make_unique<Payload>(Payload{state_, std::move(work)});
    const std::lock_guard lock(state_->mutex);
    if (!state_->alive.load()) {
        return false;
    }
    auto* event = static_cast<PostedEvent*>(static_cast<void*>(ckalloc(sizeof(PostedEvent))));
    event->header.proc = run_posted;
    event->header.nextPtr = nullptr;
    event->payload = payload.release();
    Tcl_ThreadQueueEvent(state_->tk_thread, &event->header, TCL_QUEUE_TAIL);
    // Without the alert a loop blocked waiting for X events would not look.
    Tcl_ThreadAlert(state_->tk_thread);
    return true;
}

void Dispatcher::shutdown() noexcept {
    {
        const std::lock_guard lock(state_->mutex);
        if (!state_->alive.exchange(false)) {
            return;
        }
    }
    // No post can queue anything now; free what is still waiting. Tcl only
    // lets a thread delete events of its own queue, hence the Tk thread.
    if (Tcl_GetCurrentThread() == state_->tk_thread) {
        Tcl_DeleteEvents(drop_if_ours, state_.get());
    }
}

void run_event_loop(Dispatcher& dispatcher) {
    Tk_MainLoop();
    dispatcher.shutdown();
}

}  // namespace vistrel::tk
