# Labels of the tests besides "core" (every test program without windows; the sanitizer pass runs them
# all) and "gui" (the window tests). Read by ctest after the test programs listed their tests
# (qr_add_test_executable names the programs in qr_test_programs as "program=base label").
#
#   external  needs something outside the build: a PostgreSQL server or an ODBC source, the Access
#             fixtures of ../shared, the table server program, a virtual display (every window test)
#   slow      takes seconds on its own
#
# `ctest -L core -LE "slow|external"` (scripts/test.sh --fast) runs the fast core tests in seconds; the
# whole run (scripts/test.sh, .ci/run) runs every test whatever its labels. An entry ending in "*" names
# every test whose name starts with what comes before it.

# Whole programs that need outside services.
set(qr_external_programs test_database test_tableserver test_install)

# Whole programs that take seconds or more (the installation test installs, starts programs and packs).
set(qr_slow_programs test_install)

set(qr_external_tests
  RunSample.ReadmeCommandOpensTheRuleReportOnTheSample
  Driver.ReadsATableOfAnAccessFile
  Driver.ReadsATableOfAnOdbcSource
  SourceChoiceTest.*
)

set(qr_slow_tests
  IncludeCheckPlanted.*
  FixedPathCheck.*
  ArchitectureCheck.*
  RunSample.ReadmeCommandOpensTheRuleReportOnTheSample
  ArchiveTest.RoundTripThroughAFile
  Budget/ConditionBatches.BatchesStayWithinTheirBudgetButMoveOn/*
  ConditionFitsRun.TheSameFormulasWhateverTheColumnOrder
  DeviationReportWindow.CtrlROnALineOfThousandsOfRecordNumbers
  DocumentFileTest.ADocumentCutAtAnyByteIsRefusedOrOpensWithoutResultsAndSaysSo
  Driver.ARecordWiderThanATableMayBeIsRefusedWithinLittleMemory
  FileReaders.SameStoresWhateverTheIndexThreads
  FileReaders.TextThroughTheContextOverSeveralStoreSections
  FormulaSearchCancel.ACancelEndsTheSearchOfAWideTableWithinSeconds
  MappedTextFile.ParallelUtf16IndexEqualsSingleScan
  NewResultsPrintWindow.ALateAnswerToTheCancelQuestionKeepsTheEarlierFileOrCompletesTheList
  ReaderRobustness.MutatedDbaseFiles
  ReadParallelText.SameFieldsAndStoresForAnyWorkerCount
  RecordWindowsTest.GoToTheMiddleOfAMillionRecordsShowsThatRecord
  RunDriver.ParallelPassesCountLikeTheSingleThreadPassAcrossSections
  StandardError.AWindowStoredOnALargeScreenOpensOnASmallOneWithoutToolkitComplaint
  WindowManager.SendReportOpensAtTheSizeOfItsContentsAtEveryStart
  XlsxReader.AGenuineWorkbookOfFourMillionCellsIsReadWithinOneAndAHalfGigabytes
)

# Sets `out` to TRUE when `test` is named by an entry of the list `entries`.
function(qr_test_listed out test entries)
  foreach(entry IN LISTS ${entries})
    if(entry STREQUAL test)
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
    if(entry MATCHES "^(.*)\\*$")
      string(LENGTH "${CMAKE_MATCH_1}" prefix_length)
      string(SUBSTRING "${test}" 0 ${prefix_length} prefix)
      if(prefix STREQUAL CMAKE_MATCH_1)
        set(${out} TRUE PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

foreach(entry IN LISTS qr_test_programs)
  string(REPLACE "=" ";" entry "${entry}")
  list(GET entry 0 program)
  list(GET entry 1 base)
  list(FIND qr_external_programs "${program}" whole_program)
  foreach(test IN LISTS ${program}_TESTS)
    set(labels ${base})
    # The lists name tests without the prefix of the sanitizer build's tests ("sanitized.").
    string(LENGTH "${qr_test_prefix}" prefix_length)
    string(SUBSTRING "${test}" ${prefix_length} -1 name)
    qr_test_listed(external "${name}" qr_external_tests)
    if(base STREQUAL "gui" OR NOT whole_program EQUAL -1 OR external)
      list(APPEND labels external)
    endif()
    qr_test_listed(slow "${name}" qr_slow_tests)
    list(FIND qr_slow_programs "${program}" slow_program)
    if(slow OR NOT slow_program EQUAL -1)
      list(APPEND labels slow)
    endif()
    if(NOT labels STREQUAL base)
      set_tests_properties("${test}" PROPERTIES LABELS "${labels}")
    endif()
  endforeach()
endforeach()
