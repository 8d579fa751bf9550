#pragma once
// The component model the engine and its controls are built on: a root object with a class name,
// persistent objects that copy themselves through Assign/AssignTo, and components with an owner, a
// name, a component state (designing, loading, destroying) and free notification.
//
// Threading: components are created, changed and destroyed on the UI thread only; nothing here locks.
//
// Ownership: a component given an owner is deleted by that owner when the owner goes, unless it was
// deleted first (it then leaves its owner's list). Give no owner to an object something else deletes.

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

class TObject {
  public:
    virtual ~TObject() = default;
    virtual std::string ClassName() const { return "TObject"; }
};

// The handler type of a plain event: just the sending object.
using TNotifyEvent = std::function<void(TObject* sender)>;

// Raised when an object is asked to copy something it cannot copy.
class EConvertError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class TPersistent : public TObject {
  public:
    std::string ClassName() const override { return "TPersistent"; }

    // Copies source into this object through source.AssignTo(*this).
    void Assign(const TPersistent& source);
    // Copies this object into dest; the default knows no destination and raises EConvertError
    // "Cannot assign a <this class> to a <dest class>".
    virtual void AssignTo(TPersistent& dest) const;

  protected:
    [[noreturn]] void AssignError(const TPersistent& source) const;
};

enum TOperation { opInsert, opRemove };

class TComponent : public TPersistent {
  public:
    explicit TComponent(TComponent* owner = nullptr);
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;
    ~TComponent() override;

    std::string ClassName() const override { return "TComponent"; }

    TComponent* Owner() const { return owner_; }
    const std::string& Name() const { return name_; }
    void SetName(const std::string& name) { name_ = name; }

    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Components(int index) const { return components_.at(static_cast<size_t>(index)); }

    // Component state. Designing: the object lives in a form designer and never touches a device.
    // Loading: its stored properties are being read; Loaded() ends it.
    bool IsDesigning() const { return designing_; }
    bool IsLoading() const { return loading_; }
    bool IsDestroying() const { return destroying_; }
    void SetDesigning(bool designing);
    void BeginLoading() { loading_ = true; }
    // Called when the stored properties have been read; clears the loading state.
    virtual void Loaded() { loading_ = false; }

    // Asks to be told (Notification with opRemove) when other is destroyed; the request works both
    // ways, so either side may go first.
    void FreeNotification(TComponent* other);
    void RemoveFreeNotification(TComponent* other);

  protected:
    // Told when a component this one asked about, or one of its own components, goes away (opRemove)
    // or an owned component arrives (opInsert). The default passes it on to the owned components.
    virtual void Notification(TComponent* component, TOperation operation);

    // Tells everyone who asked that this component goes, deletes the owned components and leaves the
    // owner. Runs once; the destructor calls it, and a derived class whose members must still be alive
    // while the others hear of its end calls it from its own destructor.
    void DestroyComponent();

  private:
    void InsertComponent(TComponent* component);
    void RemoveComponent(TComponent* component);
    void AddFreeNotify(TComponent* other);
    void RemoveFreeNotify(TComponent* other);

    TComponent* owner_ = nullptr;
    std::string name_;
    std::vector<TComponent*> components_;
    std::vector<TComponent*> freeNotifies_;
    bool designing_ = false;
    bool loading_ = false;
    bool destroying_ = false;
    bool destroyed_ = false;
};

} // namespace platform
