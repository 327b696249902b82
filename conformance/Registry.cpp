// The registry as a program writes it: keys created and opened with access
// rights, values of each type set, queried with the sizes the caller needs,
// and deleted, under a scratch key of the current user that the program
// removes again.

#include "Conformance.h"

#include <cstring>

using namespace Conformance;

namespace {

const WCHAR* const scratchPath = W32TEXT("Software\\Tovalin Conformance Scratch");

LONG SetString(HKEY key, const WCHAR* name, const WCHAR* text)
{
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
        static_cast<DWORD>((TextLength(text) + 1) * sizeof(WCHAR)));
}

void CheckCreateAndOpen(HKEY& scratch)
{
    DWORD disposition = 0;
    LONG result = RegCreateKeyExW(HKEY_CURRENT_USER, scratchPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
        nullptr, &scratch, &disposition);
    CheckEqual("create_key_succeeds", static_cast<unsigned long long>(result), ERROR_SUCCESS);
    CheckEqual("create_key_reports_a_new_key", disposition, REG_CREATED_NEW_KEY);

    HKEY again = nullptr;
    result = RegCreateKeyExW(HKEY_CURRENT_USER, W32TEXT("SOFTWARE\\tovalin conformance scratch"), 0, nullptr,
        REG_OPTION_NON_VOLATILE, KEY_READ, nullptr, &again, &disposition);
    CheckEqual("create_existing_key_in_other_case_succeeds", static_cast<unsigned long long>(result), ERROR_SUCCESS);
    CheckEqual("create_existing_key_reports_it_opened", disposition, REG_OPENED_EXISTING_KEY);
    if (result == ERROR_SUCCESS)
        RegCloseKey(again);

    HKEY child = nullptr;
    result = RegCreateKeyExW(scratch, W32TEXT("Child\\Grandchild"), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ,
        nullptr, &child, nullptr);
    CheckEqual("create_key_makes_missing_parents", static_cast<unsigned long long>(result), ERROR_SUCCESS);
    if (result == ERROR_SUCCESS)
        RegCloseKey(child);

    result = RegOpenKeyExW(scratch, W32TEXT("Missing"), 0, KEY_READ, &child);
    CheckEqual("open_missing_key_is_file_not_found", static_cast<unsigned long long>(result), ERROR_FILE_NOT_FOUND);
}

void CheckValues(HKEY scratch)
{
    const WCHAR text[] = W32TEXT("abc");
    CheckEqual("set_string_succeeds", static_cast<unsigned long long>(SetString(scratch, W32TEXT("Text"), text)),
        ERROR_SUCCESS);

    DWORD type = 0;
    DWORD size = 0;
    LONG result = RegQueryValueExW(scratch, W32TEXT("Text"), nullptr, &type, nullptr, &size);
    CheckEqual("query_size_only_succeeds", static_cast<unsigned long long>(result), ERROR_SUCCESS);
    CheckEqual("query_reports_string_type", type, REG_SZ);
    CheckEqual("query_size_includes_terminator", size, 4 * sizeof(WCHAR));

    BYTE small[4] = {};
    size = sizeof small;
    type = 0;
    result = RegQueryValueExW(scratch, W32TEXT("Text"), nullptr, &type, small, &size);
    CheckEqual("query_small_buffer_is_more_data", static_cast<unsigned long long>(result), ERROR_MORE_DATA);
    CheckEqual("query_small_buffer_reports_size_needed", size, 4 * sizeof(WCHAR));

    WCHAR exact[4] = {};
    size = sizeof exact;
    result = RegQueryValueExW(scratch, W32TEXT("tEXT"), nullptr, &type, reinterpret_cast<BYTE*>(exact), &size);
    CheckEqual("query_value_name_ignores_case", static_cast<unsigned long long>(result), ERROR_SUCCESS);
    Check("query_returns_the_string", SameText(exact, text), "the bytes differ");

    const DWORD number = 0x12345678;
    result = RegSetValueExW(scratch, W32TEXT("Number"), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
        sizeof number);
    CheckEqual("set_dword_succeeds", static_cast<unsigned long long>(result), ERROR_SUCCESS);
    DWORD read = 0;
    size = sizeof read;
    result = RegQueryValueExW(scratch, W32TEXT("Number"), nullptr, &type, reinterpret_cast<BYTE*>(&read), &size);
    CheckEqual("query_dword_value", read, number);
    CheckEqual("query_dword_size", size, sizeof number);

    const BYTE quad[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    RegSetValueExW(scratch, W32TEXT("Quad"), 0, REG_QWORD, quad, sizeof quad);
    BYTE quadRead[8] = {};
    size = sizeof quadRead;
    result = RegQueryValueExW(scratch, W32TEXT("Quad"), nullptr, &type, quadRead, &size);
    Check("query_qword_round_trips", result == ERROR_SUCCESS && type == REG_QWORD && size == 8
            && std::memcmp(quad, quadRead, 8) == 0,
        "the value differs");

    result = RegSetValueExW(scratch, W32TEXT("Empty"), 0, REG_BINARY, nullptr, 0);
    size = 99;
    RegQueryValueExW(scratch, W32TEXT("Empty"), nullptr, &type, nullptr, &size);
    Check("empty_binary_has_size_zero", result == ERROR_SUCCESS && type == REG_BINARY && size == 0,
        "the empty value was not stored as such");

    size = sizeof read;
    result = RegGetValueW(scratch, nullptr, W32TEXT("Text"), RRF_RT_REG_DWORD, nullptr, &read, &size);
    CheckEqual("get_value_of_other_type_is_unsupported", static_cast<unsigned long long>(result),
        ERROR_UNSUPPORTED_TYPE);

    result = RegDeleteValueW(scratch, W32TEXT("NUMBER"));
    CheckEqual("delete_value_succeeds", static_cast<unsigned long long>(result), ERROR_SUCCESS);
    result = RegDeleteValueW(scratch, W32TEXT("Number"));
    CheckEqual("delete_missing_value_is_file_not_found", static_cast<unsigned long long>(result), ERROR_FILE_NOT_FOUND);
    result = RegQueryValueExW(scratch, W32TEXT("Number"), nullptr, nullptr, nullptr, &size);
    CheckEqual("query_missing_value_is_file_not_found", static_cast<unsigned long long>(result), ERROR_FILE_NOT_FOUND);
}

void CheckAccessRights()
{
    HKEY reader = nullptr;
    HKEY writer = nullptr;
    RegOpenKeyExW(HKEY_CURRENT_USER, scratchPath, 0, KEY_QUERY_VALUE, &reader);
    RegOpenKeyExW(HKEY_CURRENT_USER, scratchPath, 0, KEY_SET_VALUE, &writer);
    if (reader == nullptr || writer == nullptr) {
        Fail("open_with_access_rights", "could not open the scratch key");
        return;
    }
    CheckEqual("set_without_set_value_right_is_denied",
        static_cast<unsigned long long>(SetString(reader, W32TEXT("Denied"), W32TEXT("x"))), ERROR_ACCESS_DENIED);
    CheckEqual("delete_without_set_value_right_is_denied",
        static_cast<unsigned long long>(RegDeleteValueW(reader, W32TEXT("Text"))), ERROR_ACCESS_DENIED);
    DWORD size = 0;
    CheckEqual("query_without_query_value_right_is_denied",
        static_cast<unsigned long long>(RegQueryValueExW(writer, W32TEXT("Text"), nullptr, nullptr, nullptr, &size)),
        ERROR_ACCESS_DENIED);
    CheckEqual("query_with_query_value_right_succeeds",
        static_cast<unsigned long long>(RegQueryValueExW(reader, W32TEXT("Text"), nullptr, nullptr, nullptr, &size)),
        ERROR_SUCCESS);
    CheckEqual("set_with_set_value_right_succeeds",
        static_cast<unsigned long long>(SetString(writer, W32TEXT("Allowed"), W32TEXT("x"))), ERROR_SUCCESS);
    RegCloseKey(reader);
    RegCloseKey(writer);
}

void CheckDeletion(HKEY scratch)
{
    CheckEqual("delete_key_with_subkeys_is_denied",
        static_cast<unsigned long long>(RegDeleteKeyW(scratch, W32TEXT("Child"))), ERROR_ACCESS_DENIED);

    HKEY grandchild = nullptr;
    RegOpenKeyExW(scratch, W32TEXT("Child\\Grandchild"), 0, KEY_ALL_ACCESS, &grandchild);
    CheckEqual("delete_leaf_key_succeeds",
        static_cast<unsigned long long>(RegDeleteKeyW(scratch, W32TEXT("Child\\Grandchild"))), ERROR_SUCCESS);
    if (grandchild != nullptr) {
        CheckEqual("handle_of_deleted_key_is_dead",
            static_cast<unsigned long long>(SetString(grandchild, W32TEXT("Late"), W32TEXT("x"))), ERROR_KEY_DELETED);
        RegCloseKey(grandchild);
    }

    HKEY closed = nullptr;
    RegOpenKeyExW(scratch, W32TEXT("Child"), 0, KEY_READ, &closed);
    CheckEqual("close_key_succeeds", static_cast<unsigned long long>(RegCloseKey(closed)), ERROR_SUCCESS);
    CheckEqual("close_key_twice_is_invalid_handle", static_cast<unsigned long long>(RegCloseKey(closed)),
        ERROR_INVALID_HANDLE);

    RegCloseKey(scratch);
    CheckEqual("delete_tree_succeeds", static_cast<unsigned long long>(RegDeleteTreeW(HKEY_CURRENT_USER, scratchPath)),
        ERROR_SUCCESS);
    HKEY gone = nullptr;
    CheckEqual("deleted_tree_is_gone",
        static_cast<unsigned long long>(RegOpenKeyExW(HKEY_CURRENT_USER, scratchPath, 0, KEY_READ, &gone)),
        ERROR_FILE_NOT_FOUND);
}

} // namespace

int main()
{
    // A scratch key left by an interrupted run would change the dispositions.
    RegDeleteTreeW(HKEY_CURRENT_USER, scratchPath);
    HKEY scratch = nullptr;
    CheckCreateAndOpen(scratch);
    if (scratch == nullptr)
        return Finish();
    CheckValues(scratch);
    CheckAccessRights();
    CheckDeletion(scratch);
    return Finish();
}
