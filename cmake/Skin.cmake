# The launcher's skin, drawn at build time by tools/skinpaint (no artwork comes from
# elsewhere). The target ${VANTMOOR_SKIN_TARGET} (skin_pictures) writes into
# ${VANTMOOR_SKIN_DIR} (<build>/skin):
#   skin.pack              the image pack, to be bundled as RCDATA 1
#   pack.<id>.png          the pictures packed into it (ids -1, 50-55, 150-155)
#   <Button>.<Look>.png    the window layout's button pictures
#   progress.<Part>.png    the progress bars' pictures (both bars share them)
#   launcher.icon.png      the launcher's icon for its desktop shortcut
#
# The launcher bundles the pack and the layout pictures with
#   vantmoor_add_launcher_resources(launcher RCDATA ${VANTMOOR_SKIN_RCDATA} DEPENDS ${VANTMOOR_SKIN_TARGET})
# which adds "1=<pack>" and one "<name>=<file>" per layout picture, the resource named like
# the file without ".png" (for example "CloseBtn.UpPict", "progress.Bar"). docs/skin.md lists
# them all.

set(VANTMOOR_SKIN_TARGET skin_pictures)
set(VANTMOOR_SKIN_DIR "${CMAKE_BINARY_DIR}/skin")
set(VANTMOOR_SKIN_PACK "${VANTMOOR_SKIN_DIR}/skin.pack")

# id:name of every picture in the pack, in pack order.
set(VANTMOOR_SKIN_PACK_PICTURES "-1:pack.-1")
foreach(id 50 51 52 53 54 55 150 151 152 153 154 155)
  list(APPEND VANTMOOR_SKIN_PACK_PICTURES "${id}:pack.${id}")
endforeach()

# Names of the pictures that come with the window layout.
set(VANTMOOR_SKIN_LAYOUT_NAMES)
foreach(button CloseBtn MinBtn WebsiteBtn ForumBtn FbBtn CpBtn engBtn secondlangBtn LbBtn YTBtn)
  foreach(look UpPict OverPict DownPict DisPict)
    list(APPEND VANTMOOR_SKIN_LAYOUT_NAMES "${button}.${look}")
  endforeach()
endforeach()
foreach(part Background Bar Peak Decoration)
  list(APPEND VANTMOOR_SKIN_LAYOUT_NAMES "progress.${part}")
endforeach()
# Not of the layout, bundled the same way: the icon the launcher installs for its shortcut.
list(APPEND VANTMOOR_SKIN_LAYOUT_NAMES "launcher.icon")

set(VANTMOOR_SKIN_FILES)
foreach(entry IN LISTS VANTMOOR_SKIN_PACK_PICTURES)
  string(REGEX REPLACE "^[^:]*:" "" name "${entry}")
  list(APPEND VANTMOOR_SKIN_FILES "${VANTMOOR_SKIN_DIR}/${name}.png")
endforeach()
set(VANTMOOR_SKIN_RCDATA "1=${VANTMOOR_SKIN_PACK}")
foreach(name IN LISTS VANTMOOR_SKIN_LAYOUT_NAMES)
  list(APPEND VANTMOOR_SKIN_FILES "${VANTMOOR_SKIN_DIR}/${name}.png")
  list(APPEND VANTMOOR_SKIN_RCDATA "${name}=${VANTMOOR_SKIN_DIR}/${name}.png")
endforeach()
