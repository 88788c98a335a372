#pragma once
// The panel: a container with a bevel and a centred caption. With TabStop it is itself a tab
// stop, ahead of its children.

#include "vcl/Controls.h"
#include "vcl/VclExport.h"

enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };

class VCL_EXPORT TPanel : public TWinControl {
 public:
  explicit TPanel(TComponent* owner);

  TBevelCut BevelOuter() const { return bevelOuter_; }
  void SetBevelOuter(TBevelCut bevel);
  void SetTabStop(bool tabStop) override;
  bool TakesClickFocus() const override { return false; }

 protected:
  void ApplyCaption() override;
  void ApplyColor() override;

 private:
  TBevelCut bevelOuter_ = bvRaised;
};
