// The component model the port stands on: owners, free notification, loading.
#include "platform/runtime/component.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using platform::TComponent;
using platform::TOperation;

// Remembers every removal it hears of.
class Listener : public TComponent {
  public:
    using TComponent::TComponent;
    std::vector<TComponent*> removed;

  protected:
    void Notification(TComponent* component, TOperation operation) override {
        TComponent::Notification(component, operation);
        if (operation == platform::opRemove) removed.push_back(component);
    }
};

TEST(Component, FreeNotificationTellsTheAskerAndWorksBothWays) {
    Listener listener;
    auto watched = std::make_unique<TComponent>();
    TComponent* address = watched.get();
    watched->FreeNotification(&listener);
    watched.reset();
    EXPECT_EQ(listener.removed, std::vector<TComponent*>{address});

    // The asker goes first: the watched one must not tell it later.
    auto early = std::make_unique<Listener>();
    TComponent other;
    other.FreeNotification(early.get());
    early.reset();
    SUCCEED(); // other's destruction at scope end would touch freed memory under the sanitizers otherwise
}

TEST(Component, RemovedFreeNotificationIsNotTold) {
    Listener listener;
    {
        TComponent watched;
        watched.FreeNotification(&listener);
        watched.RemoveFreeNotification(&listener);
    }
    EXPECT_TRUE(listener.removed.empty());
}

TEST(Component, OwnerDeletesWhatItOwnsAndHearsWhenAnOwnedComponentGoesFirst) {
    auto owner = std::make_unique<Listener>();
    auto* first = new TComponent(owner.get());
    auto* second = new Listener(owner.get());
    EXPECT_EQ(owner->ComponentCount(), 2);
    EXPECT_EQ(first->Owner(), owner.get());
    delete first;
    EXPECT_EQ(owner->ComponentCount(), 1);
    EXPECT_EQ(owner->removed, std::vector<TComponent*>{first});
    EXPECT_EQ(second->removed, std::vector<TComponent*>{first}) << "the owner passes it on";
    owner.reset(); // deletes second
}

TEST(Component, StateFlagsAndLoaded) {
    TComponent owner;
    owner.SetDesigning(true);
    TComponent child(&owner);
    EXPECT_TRUE(child.IsDesigning()) << "inherits the owner's designing state";
    child.BeginLoading();
    EXPECT_TRUE(child.IsLoading());
    child.Loaded();
    EXPECT_FALSE(child.IsLoading());
    owner.SetDesigning(false);
    EXPECT_FALSE(child.IsDesigning());
    // child is a stack object: it leaves its owner before the owner goes
}

} // namespace
