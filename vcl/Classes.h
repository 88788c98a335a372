#pragma once
// Components: named objects with an owner. An owner destroys the components it owns when it
// is destroyed itself (last created first); a component destroyed on its own leaves its
// owner's list.

#include <QList>
#include <QString>
#include <functional>
#include <typeinfo>

#include "vcl/VclExport.h"

class VCL_EXPORT TObject {
 public:
  virtual ~TObject();
  // The class's name as the platform spells it ("TfrmParametroGestao").
  QString ClassName() const;
};

// A class reference, as passed to services that need to know which class an object is.
using TClass = const std::type_info*;

// The event that carries only its sender.
using TNotifyEvent = std::function<void(TObject* sender)>;

class VCL_EXPORT TComponent : public TObject {
 public:
  explicit TComponent(TComponent* owner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return owner_; }
  const QString& Name() const { return name_; }
  virtual void SetName(const QString& name);
  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int index) const { return components_.at(index); }
  // The owned component of that name (case-insensitive, as the platform compares names).
  TComponent* FindComponent(const QString& name) const;
  // True from the moment destruction of this component has begun.
  bool Destroying() const { return destroying_; }
  // Destroys the component: BeforeDestruction first, while the object is still whole, then
  // the destructor. Owners destroy their components the same way.
  void Free();

 protected:
  // Runs before the destructor, with every subclass still intact (a form runs its destroy
  // event here). Not run by a plain `delete`.
  virtual void BeforeDestruction();
  // Destroys the owned components, last created first.
  void DestroyComponents();

 private:
  void InsertComponent(TComponent* component);
  void RemoveComponent(TComponent* component);

  TComponent* owner_ = nullptr;
  QString name_;
  QList<TComponent*> components_;
  bool destroying_ = false;
};
