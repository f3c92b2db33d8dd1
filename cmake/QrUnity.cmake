# Sources that a unity build compiles on their own: each defines a file-local name (a helper, a constant, a
# type) that another source of its target defines too, and batched together the two would collide.
set(QR_UNITY_ALONE
  app/ui/app.cpp
  app/ui/data_format_page.cpp
  app/ui/rule_type_page.cpp
  common/file_error.cpp
  database/access/dao_related_tables.cpp
  database/odbc/odbc_connect.cpp
  database/oledb/data_link.cpp
  database/oledb/oledb_database.cpp
  database/oledb/oledb_init_string.cpp
  database/oledb/oledb_jet_source.cpp
  database/oledb/oledb_odbc_source.cpp
  database/oledb/oledb_recordset.cpp
  database/sheet/xlsx_reader.cpp
  engine/quality_container.cpp
  engine/record_passes.cpp
  engine/rule_comparison.cpp
  inputui/ui/data_link_dlg.cpp
  inputui/ui/data_sources_dlg.cpp
  inputui/ui/login_dlg.cpp
  inputui/ui/open_data_dlg.cpp
  inputui/ui/tables_dialog.cpp
  input/ui/reader_warnings_dialog.cpp
  input/ui/value_replacement_dialog.cpp
  installer/product_install.cpp
  join/source_chooser.cpp
  laws/formula_near_lines.cpp
  laws/formula_search.cpp
  laws/two_field_laws.cpp
  model/value_dictionary.cpp
  output/odbc_export.cpp
  output/ui/send_percent_dlg.cpp
  reports/new_results_lists.cpp
  reports/report_issuing.cpp
  reports/ui/deviation_report_frame.cpp
  reports/ui/outstanding_frame.cpp
  reports/ui/overview_frame.cpp
  reports/ui/rule_options_sheet.cpp
  reports/ui/similarity_rate_report_frame.cpp
  setup/uninstaller.cpp
  tests/database/dao_catalog_test.cpp
  tests/database/dao_reader_test.cpp
  tests/database/odbc_reader_test.cpp
  tests/database/oledb_reader_test.cpp
  tests/engine/if_then_search_test.cpp
  tests/engine/run_driver_test.cpp
  tests/input/database_file_test.cpp
  tests/input/dbase_reader_test.cpp
  tests/join/relations_designer_test.cpp
  tests/join/source_chooser_test.cpp
  tests/laws/condition_sums_fit_test.cpp
  tests/laws/formula_container_search_test.cpp
  tests/laws/formula_near_search_test.cpp
  tests/laws/formula_pruning_container_test.cpp
  tests/laws/multi_law_test.cpp
  tests/laws/two_field_laws_test.cpp
  tests/model/field_document_test.cpp
  tests/model/field_numeric_test.cpp
  tests/output/print_printer_test.cpp
  tests/output/report_test.cpp
  tests/reports/deviation_report_model_test.cpp
  tests/reports/document_expected_outputs_test.cpp
  tests/reports/new_results_print_test.cpp
  tests/reports/overview_model_test.cpp
  tests/reports/overview_output_test.cpp
  tests/reports/report_issuing_test.cpp
  tests/reports/ui/overview_print_window_test.cpp
  tests/reports/ui/print_window_test.cpp
  tests/scripts/include_check_test.cpp
  tests/scripts/symbol_check_test.cpp
  tests/setup/ui/installer_windows_test.cpp
  tests/setup/ui/setup_windows_test.cpp
  tests/tools/driver_concurrent_test.cpp
  tests/tools/driver_expected_outputs_test.cpp
  tests/tools/driver_reading_test.cpp
  tests/tools/driver_test.cpp
  tests/tools/driver_workers_test.cpp
)
# Sources whose hot loops a unity build compiles on their own: batched with other sources the compiler's
# inlining budget for the batch leaves the small helpers of the loop out of line (the text split of every
# value of a text file called std::string's append and resize and the plain-number check, about 2.5 % more
# instructions in reading a table), and which sources share a batch changes as files come and go.
list(APPEND QR_UNITY_ALONE
  input/text_value_split.cpp
)
list(TRANSFORM QR_UNITY_ALONE PREPEND "${CMAKE_SOURCE_DIR}/")
set_source_files_properties(${QR_UNITY_ALONE} DIRECTORY "${CMAKE_SOURCE_DIR}"
  PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
