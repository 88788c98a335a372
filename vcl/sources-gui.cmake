# Forms and controls on Qt Widgets: colours and fonts, the focus and key routing, the
# standard controls, dialogs.
list(APPEND VCL_SOURCES
  Graphics.cpp Controls.cpp FocusEngine.cpp Forms.cpp Dialogs.cpp
  StdCtrls.cpp ExtCtrls.cpp Mask.cpp DBCtrls.cpp)
