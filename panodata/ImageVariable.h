// One image variable that can be shared with the same variable of other images: a value plus a
// doubly linked chain of the variables that hold the same value. The links are
// never owned; a variable leaves its chain when it is destroyed.
#pragma once

namespace ZerivBase {

template <class T>
class LinkedImageVariable {
 public:
  LinkedImageVariable() : value(), backLink(nullptr), frontLink(nullptr) {}
  explicit LinkedImageVariable(const T& initial)
      : value(initial), backLink(nullptr), frontLink(nullptr) {}

  // A copy holds the value and is linked with nothing.
  LinkedImageVariable(const LinkedImageVariable& other)
      : value(other.value), backLink(nullptr), frontLink(nullptr) {}

  // Copies the value, never the links. Onto a linked target the value reaches the target's
  // whole chain, so the chain keeps one value and stays consistent.
  LinkedImageVariable& operator=(const LinkedImageVariable& other) {
    if (this != &other) setValue(other.value);
    return *this;
  }

  ~LinkedImageVariable() { removeLinks(); }

  T getValue() const { return value; }

  // Stores the value in every member of the chain.
  void setValue(const T& newValue) {
    const T copy = newValue;  // newValue may live in a member of this chain
    propagateBack(copy, this);
    propagateFront(copy, this);
  }

  // Joins the chains of this variable and other; every member then holds other's value.
  void linkWith(LinkedImageVariable* other) {
    if (other == nullptr || other == this) return;
    if (backLink && findInBackChain(backLink, other)) return;
    if (frontLink && findInFrontChain(frontLink, other)) return;
    LinkedImageVariable* end = findFrontEnd(this);
    LinkedImageVariable* start = findBackEnd(other);
    end->frontLink = start;
    start->backLink = end;
    setValue(other->value);
  }

  // Takes this variable out of its chain; the rest of the chain stays one chain.
  void removeLinks() {
    if (backLink) backLink->frontLink = frontLink;
    if (frontLink) {
      frontLink->backLink = backLink;
      frontLink = nullptr;
    }
    backLink = nullptr;
  }

  // linkWith(other) in constant time for the case that copies of whole documents meet: this
  // variable is unlinked and other is the front end of its chain. Otherwise it is linkWith.
  void joinAtFront(LinkedImageVariable* other) {
    if (other == nullptr || other == this) return;
    if (isLinked() || other->frontLink) {
      linkWith(other);
      return;
    }
    other->frontLink = this;
    backLink = other;
    value = other->value;
  }

  bool isLinked() const { return backLink != nullptr || frontLink != nullptr; }

  // Calls f(member) for every member of the chain, from the back end to the front end.
  template <class F>
  void forEachInChain(F&& f) const {
    const LinkedImageVariable* p = this;
    while (p->backLink) p = p->backLink;
    for (; p; p = p->frontLink) f(*p);
  }

  bool isLinkedWith(const LinkedImageVariable* other) const {
    if (other == this) return true;
    if (backLink && findInBackChain(backLink, other)) return true;
    if (frontLink && findInFrontChain(frontLink, other)) return true;
    return false;
  }

 protected:
  static void propagateBack(const T& v, LinkedImageVariable* start) {
    for (LinkedImageVariable* p = start; p; p = p->backLink) p->value = v;
  }
  static void propagateFront(const T& v, LinkedImageVariable* start) {
    for (LinkedImageVariable* p = start; p; p = p->frontLink) p->value = v;
  }
  static bool findInBackChain(const LinkedImageVariable* start, const LinkedImageVariable* wanted) {
    for (const LinkedImageVariable* p = start; p; p = p->backLink)
      if (p == wanted) return true;
    return false;
  }
  static bool findInFrontChain(const LinkedImageVariable* start, const LinkedImageVariable* wanted) {
    for (const LinkedImageVariable* p = start; p; p = p->frontLink)
      if (p == wanted) return true;
    return false;
  }
  static LinkedImageVariable* findBackEnd(LinkedImageVariable* start) {
    while (start->backLink) start = start->backLink;
    return start;
  }
  static LinkedImageVariable* findFrontEnd(LinkedImageVariable* start) {
    while (start->frontLink) start = start->frontLink;
    return start;
  }

 private:
  T value;
  LinkedImageVariable* backLink;
  LinkedImageVariable* frontLink;
};

}  // namespace ZerivBase
