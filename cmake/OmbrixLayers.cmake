# The system's layers, from the bottom up. A file includes only from its own
# layer and the layers listed before it. A layer is a folder from the top of
# the repository; a file belongs to the longest one its path starts with, so
# `platform` holds every platform layer that is not named on its own (all of
# them above the X connection, which they share), and
# `broker` holds its sub-folders except the installer. The README's layout
# section shows the same order.
set(OMBRIX_LAYERS
  platform/logging
  platform/base
  platform/x11
  platform
  common
  threading
  threading/signin
  session/contracts
  session/runtime
  session/messages
  session/sockets
  session/mcs
  session/repository
  session/webservices
  session/factory
  session/screen
  session/engines
  session/control
  settings
  pipes
  appmessages
  bridge
  uikit
  uikit/controls
  display_features
  student_app
  broker
  broker/installer)

# Folders of the repository that are not part of the system: anything may be
# included from there, and they include from every layer (still naming every
# header from the top).
set(OMBRIX_LAYER_FREE_FOLDERS tests bench cmake scripts build .ci .git)

# Includes that break the order today, each with the change that removes it.
# An entry is "<including file>|<included file>", both from the top.
set(OMBRIX_LAYER_EXCEPTIONS)
