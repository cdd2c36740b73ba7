#pragma once
// One branch of the home shell as its view draws it: the branch's page stack in the router, each
// page kept by its key so that it keeps its state while pages are pushed over it and while another
// branch shows. The screens come from the composition's page maker.
//
// Main thread; nothing fails.

#include <QtQml/qqmlregistration.h>

#include "core/navigation/page_stack_model.h"

namespace ravok::home {

class BranchPagesModel final : public navigation::PageStackModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The home shell makes its branches' pages")
  Q_PROPERTY(int branch READ branch CONSTANT)

 public:
  BranchPagesModel(navigation::Router& router, int branch, navigation::PageMaker maker, QObject* parent = nullptr)
      : PageStackModel(
            router, [&router, branch]() -> const QList<navigation::StackPage>& { return router.branchStack(branch); },
            std::move(maker), parent),
        branch_(branch) {}

  int branch() const { return branch_; }

 private:
  int branch_;
};

}  // namespace ravok::home
