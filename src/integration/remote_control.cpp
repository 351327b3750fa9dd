#include "integration/remote_control.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "core/app.h"
#include "core/event_loop.h"
#include "integration/instance_socket.h"
#include "menubar/status_menu.h"

namespace tiloma {
namespace {

bool RunMenuCommand(App& app, int64_t id) {
  return DispatchEvent(app, Event::MenuCommand(id));
}

// What the sender is told; best effort, the sender may be gone already.
void Answer(int fd, const std::string& text) {
  std::string line = text + "\n";
  ssize_t ignored = send(fd, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  (void)ignored;
}

}  // namespace

RemoteControl::RemoteControl(App& app, UniqueFd listener)
    : app_(app),
      listener_(std::move(listener)),
      refresh_(app.platform),
      next_(app.platform),
      pause_state_(app.platform),
      switch_(app.platform),
      settings_(app.platform),
      quit_(app.platform) {
  if (!listener_.Valid() || !stop_.Valid())
    return;
  server_ = std::thread([this] { Serve(); });
}

RemoteControl::~RemoteControl() {
  if (server_.joinable()) {
    stop_.Notify();
    server_.join();
  }
}

std::string RemoteControl::Accept(const RemoteRequest& request) {
  switch (request.Command) {
    case RemoteCommand::kRefresh:
      refresh_.Post([](App& app) { return RunMenuCommand(app, kMenuRefreshNow); });
      break;
    case RemoteCommand::kNext:
      next_.Post([](App& app) { return RunMenuCommand(app, kMenuRunNext); });
      break;
    case RemoteCommand::kPause:
    case RemoteCommand::kResume: {
      {
        std::lock_guard lock(wishes_->Lock);
        wishes_->Paused = request.Command == RemoteCommand::kPause;
      }
      pause_state_.Post([wishes = wishes_](App& app) {
        bool wanted;
        {
          std::lock_guard lock(wishes->Lock);
          wanted = wishes->Paused;
        }
        bool paused;
        {
          std::lock_guard lock(app.state.StateLock);
          paused = app.state.Paused != 0;
        }
        // The menu item toggles; the request names the state it wants.
        if (paused == wanted)
          return true;
        return RunMenuCommand(app, kMenuPauseResume);
      });
      break;
    }
    case RemoteCommand::kSwitch: {
      int64_t count;
      {
        std::lock_guard lock(app_.state.StateLock);
        count = static_cast<int64_t>(app_.state.ScriptList.size());
      }
      if (request.ScriptNumber < 1 || request.ScriptNumber > count) {
        return "error there is no script " + std::to_string(request.ScriptNumber) + " (there are " +
               std::to_string(count) + ")";
      }
      {
        std::lock_guard lock(wishes_->Lock);
        wishes_->Script = request.ScriptNumber;
      }
      switch_.Post([wishes = wishes_](App& app) {
        int64_t number;
        {
          std::lock_guard lock(wishes->Lock);
          number = wishes->Script;
        }
        int64_t scripts;
        {
          std::lock_guard lock(app.state.StateLock);
          scripts = static_cast<int64_t>(app.state.ScriptList.size());
        }
        if (number > scripts)
          return true;  // the list shrank since the request was checked
        return RunMenuCommand(app, kMenuFirstScript + number - 1);
      });
      break;
    }
    case RemoteCommand::kSettings:
      settings_.Post([](App& app) { return RunMenuCommand(app, kMenuSettings); });
      break;
    case RemoteCommand::kQuit:
      quit_.Post([](App& app) { return RunMenuCommand(app, kMenuQuit); });
      break;
  }
  return "ok";
}

void RemoteControl::Serve() {
  for (;;) {
    pollfd fds[2] = {{listener_.Get(), POLLIN, 0}, {stop_.ReadFd(), POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR)
        continue;
      return;
    }
    if (fds[1].revents != 0)
      return;
    if ((fds[0].revents & POLLIN) == 0)
      continue;
    UniqueFd connection(accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!connection.Valid())
      continue;
    auto peer = PeerUserId(connection.Get());
    if (!peer || *peer != geteuid())
      continue;  // another user's process: closed unanswered
    HandleConnection(std::move(connection));
  }
}

void RemoteControl::HandleConnection(UniqueFd connection) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRequestTimeoutMs);
  std::string received;
  for (;;) {
    size_t newline = received.find('\n');
    if (newline != std::string::npos) {
      if (auto request = ParseRemoteRequest(std::string_view(received).substr(0, newline)))
        Answer(connection.Get(), Accept(*request));
      return;  // malformed: closed unanswered
    }
    if (received.size() >= kMaxRequestBytes)
      return;  // oversized
    // Rounded up: a request is given its whole time, never a millisecond less.
    auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count();
    if (left <= 0)
      return;  // too slow
    pollfd fds[2] = {{connection.Get(), POLLIN, 0}, {stop_.ReadFd(), POLLIN, 0}};
    if (poll(fds, 2, static_cast<int>(left)) <= 0)
      continue;
    if (fds[1].revents != 0)
      return;
    char buffer[kMaxRequestBytes];
    ssize_t n = read(connection.Get(), buffer, kMaxRequestBytes - received.size());
    if (n == 0)
      return;
    if (n < 0) {
      if (errno == EAGAIN || errno == EINTR)
        continue;
      return;
    }
    received.append(buffer, static_cast<size_t>(n));
  }
}

}  // namespace tiloma
