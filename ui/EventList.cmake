# SPDX-License-Identifier: GPL-3.0-or-later
# The event list: its model (rows, sort, update bracket, Scrub, Clear) and its report view.
add_library(corvane_eventlist STATIC
    EventListModel.cpp
    EventListModel.h
    EventListView.cpp
    EventListView.h
    RowSortKeys.cpp
    RowSortKeys.h
)
target_include_directories(corvane_eventlist PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(corvane_eventlist PUBLIC corvane_common Qt6::Widgets)
