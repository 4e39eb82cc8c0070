// Control ids of the framework tests' own dialog template.
#pragma once

#define IDC_TEST_EDIT 100
#define IDC_TEST_COMBO 101
#define IDC_TEST_3STATE 102
#define IDC_TEST_RADIO 103
