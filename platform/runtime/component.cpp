/*
 * Implements copying between objects and the lifetime links between components. Assign lets the
 * source do the copying, and the default AssignTo ends in an error naming both classes. Ownership
 * and free notification are lists of raw pointers, so destruction has to take a component out of
 * every list that names it: first its notification partners, then its owned components, last its
 * owner.
 */
#include "platform/runtime/component.h"

#include <algorithm>

namespace platform {

void TPersistent::Assign(const TPersistent& source) {
    source.AssignTo(*this);
}

void TPersistent::AssignTo(TPersistent& dest) const {
    dest.AssignError(*this);
}

void TPersistent::AssignError(const TPersistent& source) const {
    throw EConvertError("Cannot assign a " + source.ClassName() + " to a " + ClassName());
}

TComponent::TComponent(TComponent* owner) {
    if (owner) owner->InsertComponent(this);
}

TComponent::~TComponent() {
    DestroyComponent();
}

void TComponent::SetDesigning(bool designing) {
    designing_ = designing;
    for (TComponent* component : components_)
        component->SetDesigning(designing);
}

void TComponent::FreeNotification(TComponent* other) {
    // A link to itself would make DestroyComponent notify the object being destroyed.
    if (!other || other == this) return;
    AddFreeNotify(other);
    other->AddFreeNotify(this);
}

void TComponent::RemoveFreeNotification(TComponent* other) {
    if (!other) return;
    RemoveFreeNotify(other);
    other->RemoveFreeNotify(this);
}

void TComponent::Notification(TComponent* component, TOperation operation) {
    if (operation == opRemove && component) RemoveFreeNotification(component);
    // A copy: an owned component may delete others while it is told.
    const std::vector<TComponent*> owned = components_;
    // Looking the child up again in the live list keeps a pointer deleted by an earlier call from
    // being used.
    for (TComponent* child : owned)
        if (std::find(components_.begin(), components_.end(), child) != components_.end())
            child->Notification(component, operation);
}

void TComponent::DestroyComponent() {
    // The base destructor calls this again after a derived one has, so the second call must do
    // nothing.
    if (destroyed_) return;
    destroyed_ = true;
    destroying_ = true;
    // Those told may detach themselves (RemoveFreeNotification) while the list is walked.
    while (!freeNotifies_.empty()) {
        TComponent* other = freeNotifies_.front();
        // Unlinking both sides before the call makes the list shorter on each pass, so the loop
        // ends even if other does nothing.
        RemoveFreeNotification(other);
        other->Notification(this, opRemove);
    }
    while (!components_.empty()) {
        TComponent* child = components_.back();
        delete child; // leaves components_ through RemoveComponent
    }
    if (owner_) owner_->RemoveComponent(this);
}

void TComponent::InsertComponent(TComponent* component) {
    components_.push_back(component);
    component->owner_ = this;
    component->designing_ = designing_;
    // This runs inside the new component's TComponent constructor, so its derived part does not
    // exist yet and an override must not use it.
    Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
    auto found = std::find(components_.begin(), components_.end(), component);
    if (found == components_.end()) return;
    components_.erase(found);
    component->owner_ = nullptr;
    Notification(component, opRemove);
}

void TComponent::AddFreeNotify(TComponent* other) {
    if (std::find(freeNotifies_.begin(), freeNotifies_.end(), other) == freeNotifies_.end())
        freeNotifies_.push_back(other);
}

void TComponent::RemoveFreeNotify(TComponent* other) {
    std::erase(freeNotifies_, other);
}

} // namespace platform
