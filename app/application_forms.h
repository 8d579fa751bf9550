#pragma once
// The program's windows, owned together: created one by one in the order the program gives, each
// published through its global instance, and destroyed in the reverse order, so a window that
// refers to an earlier one (the monitor to the main window's port) goes first.
//
// Threading: GUI thread only.

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class TApplicationForms {
  public:
    TApplicationForms() = default;
    TApplicationForms(const TApplicationForms&) = delete;
    TApplicationForms& operator=(const TApplicationForms&) = delete;
    ~TApplicationForms() {
        while (!forms_.empty()) {
            forms_.back().clearInstance();
            forms_.back().window.reset();
            forms_.pop_back();
        }
    }

    // Creates a hidden window of type Form and points instance at it until it is destroyed.
    template <typename Form> void CreateForm(Form*& instance) {
        auto window = std::make_unique<Form>();
        instance = window.get();
        forms_.push_back({std::move(window), [&instance] { instance = nullptr; }});
    }

  private:
    struct Entry {
        std::unique_ptr<QWidget> window;
        std::function<void()> clearInstance;
    };
    std::vector<Entry> forms_;
};
