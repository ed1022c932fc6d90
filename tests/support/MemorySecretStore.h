#pragma once
// A secret store in memory, for tests that are not about the real store. It can play an
// unavailable or refusing store, and one that answers only when the test says so, as a store
// whose desktop prompt is still open.
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "settings/SecretStore.h"

namespace naru::test {

class MemorySecretStore : public settings::ISecretStore {
 public:
  void Read(const std::string& key, ReadDone done) override {
    Answer([this, key, done = std::move(done)] {
      ReadResult result;
      if (!available) {
        result.error = refusal;
      } else if (const auto it = secrets.find(key); it == secrets.end()) {
        result.status = ReadStatus::NotFound;
      } else {
        result.status = ReadStatus::Ok;
        result.secret = it->second;
      }
      done(std::move(result));
    });
  }
  void Write(const std::string& key, const std::string& secret, WriteDone done) override {
    Answer([this, key, secret, done = std::move(done)] {
      WriteResult result;
      if (available) {
        secrets[key] = secret;
        ++writes;
        result.ok = true;
      } else {
        result.error = refusal;
      }
      done(std::move(result));
    });
  }

  void Delete(const std::string& key, WriteDone done) override {
    Answer([this, key, done = std::move(done)] {
      WriteResult result;
      if (available) {
        secrets.erase(key);
        ++deletes;
        result.ok = true;
      } else {
        result.error = refusal;
      }
      done(std::move(result));
    });
  }

  /// Gives the held answers, in the order they were asked for.
  void AnswerHeld() {
    std::deque<std::function<void()>> answers;
    answers.swap(held_);
    for (auto& answer : answers) answer();
  }
  /// Gives the oldest held answer.
  void AnswerNext() {
    if (held_.empty()) return;
    auto answer = std::move(held_.front());
    held_.pop_front();
    answer();
  }
  [[nodiscard]] std::size_t heldCount() const { return held_.size(); }

  bool available = true;
  /// While true, every answer waits until AnswerHeld().
  bool hold = false;
  /// The store's reason when it is unavailable.
  std::string refusal = "the prompt was dismissed";
  int writes = 0;
  int deletes = 0;
  std::map<std::string, std::string> secrets;

 private:
  void Answer(std::function<void()> answer) {
    if (hold) held_.push_back(std::move(answer));
    else answer();
  }
  std::deque<std::function<void()>> held_;
};

}  // namespace naru::test
