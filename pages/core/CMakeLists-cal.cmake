# The Calibration Table page, its table file and the History report, without widgets.
add_library(naru_pages_core_cal STATIC
  ${CMAKE_CURRENT_LIST_DIR}/CalibrationFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CalibrationTableModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HistoryText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LevelStability.cpp
)
target_include_directories(naru_pages_core_cal PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(naru_pages_core_cal PUBLIC naru_app_core naru_link)
naru_warnings(naru_pages_core_cal)
