/*
 * Builds the ownership tree of components and takes it down again, and derives class names from
 * run-time type information. A component joins its owner's list in its constructor and leaves it
 * in its destructor. When the owner is the one being destroyed, DestroyComponents unlinks each
 * component first and then frees it, which repeats the same steps one level down.
 */
#include "vcl/Classes.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

TObject::~TObject() = default;

QString TObject::ClassName() const {
  const char* mangled = typeid(*this).name();
  int status = 0;
  // The demangler allocates its result with malloc, so it must be released with free. If it fails,
  // the mangled name is used instead.
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  QString name = QString::fromLatin1(status == 0 && demangled ? demangled.get() : mangled);
  // Only the class's own name counts, not the namespaces around it.
  const int colons = name.lastIndexOf(QLatin1String("::"));
  return colons >= 0 ? name.mid(colons + 2) : name;
}

TComponent::TComponent(TComponent* owner) : owner_(owner) {
  if (owner_) owner_->InsertComponent(this);
}

TComponent::~TComponent() {
  destroying_ = true;
  DestroyComponents();
  if (owner_) owner_->RemoveComponent(this);
}

void TComponent::SetName(const QString& name) {
  name_ = name;
}

TComponent* TComponent::FindComponent(const QString& name) const {
  for (TComponent* component : components_)
    if (component->name_.compare(name, Qt::CaseInsensitive) == 0) return component;
  return nullptr;
}

void TComponent::Free() {
  if (!destroying_) {
    destroying_ = true;
    BeforeDestruction();
  }
  delete this;
}

void TComponent::BeforeDestruction() {}

void TComponent::DestroyComponents() {
  destroying_ = true;
  // The list is read afresh on each turn, because freeing one component may destroy others that
  // then remove themselves from it.
  while (!components_.isEmpty()) {
    TComponent* last = components_.takeLast();
    // Without an owner, the destructor does not call back into the list being emptied here.
    last->owner_ = nullptr;
    last->Free();
  }
}

void TComponent::InsertComponent(TComponent* component) {
  components_.append(component);
}

void TComponent::RemoveComponent(TComponent* component) {
  components_.removeOne(component);
}
