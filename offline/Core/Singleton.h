#pragma once  // Singleton.h: the lazy process-wide holder of one object per (T, Creator)

#include <vector>

namespace ql {

// Creator is a type with a static Create() returning a new T. The instance is never freed:
// it lives until the process ends. No lock: callers are serialised (one thread at a time).
template <class T, class Creator>
class Singleton {
 public:
  // Creates the instance on the first call.
  static T* GetSingleton() {
    if (m_pInstance == nullptr) m_pInstance = Creator::Create();
    return m_pInstance;
  }

  // The instance as it is, null before the first GetSingleton; written as
  // Singleton<T, Creator>()->Member().
  T* operator->() const { return m_pInstance; }

  // Puts instance (null: none, the next GetSingleton creates one) in place of the current one,
  // which is retired: no longer handed out, but kept, never freed, so that whatever pointers into
  // it callers hold stay valid for the life of the process.
  static void Replace(T* instance) {
    if (m_pInstance != nullptr) {
      if (m_pRetired == nullptr) m_pRetired = new std::vector<T*>();  // never freed, as they are not
      m_pRetired->push_back(m_pInstance);
    }
    m_pInstance = instance;
  }

  static inline T* m_pInstance = nullptr;

 private:
  static inline std::vector<T*>* m_pRetired = nullptr;
};

}  // namespace ql
