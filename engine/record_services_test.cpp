// The record services and bound fields on a record cursor of the test's own,
// with no database behind it: what each service asks of the cursor, the
// arguments it refuses, and a failure inside the data access shown as the
// engine's erRecord on every path into it.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "engine/call.h"
#include "engine/record_services.h"
#include "engine/testing/recorded_form.h"

namespace tabulon {
namespace {

// Answers every question with what the test set, remembers the actions it
// was given and the edits it heard of, and fails every call while `failing`.
class ScriptedCursor : public RecordCursor {
public:
    // atLast and isModified give the opposite of this, so a service wired to the wrong one of a
    // pair is caught.
    bool answer = true;
    bool inEdit = false;
    // While set, a copy is thrown by each call that goes through give; empty means that calls
    // succeed.
    std::optional<RecordError> failing;
    std::vector<RecordAction> actions;
    std::vector<Object*> edited;

    bool atFirst() override { return give(answer); }
    bool atLast() override { return give(!answer); }
    bool isEdit() const override { return inEdit; }
    // If give throws, the assignment does not happen and `inEdit` keeps its old value.
    bool edit() override { return inEdit = give(true); }
    bool endEdit() override {
        inEdit = !give(true);
        return true;
    }
    bool isNew() const override { return answer; }
    bool isModified() const override { return !answer; }
    bool action(RecordAction a) override {
        // Noted before give can throw, so even a failed action shows that it arrived. fieldEdited
        // does it the other way round: an edit whose call fails is not in `edited`.
        actions.push_back(a);
        return give(answer);
    }
    bool undoDelete() override { return give(answer); }
    bool dirty() const override { return false; }
    void fieldEdited(Object& field) override {
        give(true);
        edited.push_back(&field);
    }
    bool checkForChanges() override { return give(false); }
    int changeSocket() const override { return -1; }
    std::string notice() const override { return {}; }
    std::unique_ptr<OtherConnection> openOtherConnection() override { return nullptr; }
    void setOnFailure(std::function<void(const std::string&)>) override {}
    void setPrompts(Prompts) override {}
    int addOnChange(std::function<void()>) override { return 0; }
    void removeOnChange(int) override {}

private:
    // Members that return without it, such as isEdit, isNew and dirty, still answer while
    // `failing` is set.
    bool give(bool v) const {
        if (failing) throw *failing;
        return v;
    }
};

// RecordedForm is a base so that `form` and `page` exist before the members below are built from
// them. Those are initialised in the order they are declared, and the constructor's body then
// binds `field` to the cursor; `loose` stays unbound.
class RecordServicesTest : public ::testing::Test, protected testing::RecordedForm {
protected:
    RecordServicesTest() : RecordedForm("Records", 3000, 3000) { field.setRecordCursor(&cursor); }
    // The form is handed the cursor; tests steer it through this reference.
    ScriptedCursor& cursor = form.addRecordCursor(std::make_unique<ScriptedCursor>());
    Object& field = page.add(Kind::Field, "name", {100, 100, 1000, 300});
    Object& loose = page.add(Kind::Field, "loose", {100, 600, 1000, 300});

    Value call(Object& on, std::string_view service, std::vector<Value> args = {}) {
        return form.invoke(on, service, std::move(args));
    }
    // Dereferences without a check, so a test makes sure first that the constant exists.
    static Value constant(const Form& f, std::string_view name) { return *f.constant(name); }
};

TEST_F(RecordServicesTest, EachActionConstantReachesTheCursorAsItsAction) {
    for (const auto& [name, action] : recordActions()) {
        // One cursor serves the whole loop, so the list is emptied to leave just this round's
        // action in it.
        cursor.actions.clear();
        ASSERT_NE(form.constant(name), nullptr) << name;
        EXPECT_EQ(form.constant(name)->asLongInt(), recordActionValue(action).asLongInt()) << name;
        EXPECT_TRUE(call(field, "action", {constant(form, name)}).asLogical()) << name;
        EXPECT_EQ(cursor.actions, std::vector<RecordAction>{action}) << name;
    }
}

TEST_F(RecordServicesTest, QueriesAnswerWhatTheCursorSays) {
    // Both values are tried because a service that gave a fixed answer would pass with one of
    // them.
    for (const bool answer : {true, false}) {
        cursor.answer = answer;
        EXPECT_EQ(call(field, "atFirst").asLogical(), answer);
        EXPECT_EQ(call(field, "atLast").asLogical(), !answer);
        // The status is written here in lower case and below with a capital, which shows that case
        // does not matter.
        EXPECT_EQ(call(field, "recordStatus", {Value(std::string("new"))}).asLogical(), answer);
        EXPECT_EQ(call(field, "recordStatus", {Value(std::string("Modified"))}).asLogical(), !answer);
        EXPECT_EQ(call(field, "undoDelete").asLogical(), answer);
    }
    // The order matters: edit() sets the state that isEdit() reads, and endEdit() clears it for
    // the last line.
    EXPECT_TRUE(call(field, "edit").asLogical());
    EXPECT_TRUE(call(field, "isEdit").asLogical());
    EXPECT_TRUE(call(field, "endEdit").asLogical());
    EXPECT_FALSE(call(field, "isEdit").asLogical());
}

TEST_F(RecordServicesTest, BadCallsAreEngineErrorsAndReachNoCursor) {
    struct Row {
        const char* name;
        Object* on;
        const char* service;
        std::vector<Value> args;
        ErrorCode expected;
    };
    // Each row has one thing wrong. The action on `loose` carries 2, a valid number, so just the
    // missing cursor can refuse it.
    const Row rows[] = {
        {"an object bound to no table", &loose, "atFirst", {}, ErrorCode::erNoRecordSource},
        {"an action on an object bound to no table", &loose, "action", {Value(std::int16_t{2})}, ErrorCode::erNoRecordSource},
        {"an argument too many", &field, "atFirst", {Value(true)}, ErrorCode::erArguments},
        {"an action without its argument", &field, "action", {}, ErrorCode::erArguments},
        {"a number that is no action", &field, "action", {Value(std::int16_t{99})}, ErrorCode::erValueRange},
        {"a status that is neither New nor Modified", &field, "recordStatus", {Value(std::string("Posted"))},
         ErrorCode::erValueRange},
    };
    for (const Row& r : rows) {
        try {
            call(*r.on, r.service, r.args);
            // Unlike FAIL(), this does not leave the function, so the remaining rows still run.
            ADD_FAILURE() << r.name << ": no error";
        } catch (const EngineError& e) {
            EXPECT_EQ(e.code(), r.expected) << r.name << ": " << e.what();
        }
        // The error code alone would not show that the call was stopped before the cursor; the
        // empty list does for the action rows.
        EXPECT_TRUE(cursor.actions.empty()) << r.name;
    }
}

// Whether a service, a key or code reached the data access, a failure there
// is the engine's erRecord with the data layer's reason.
TEST_F(RecordServicesTest, AFailureInTheDataAccessIsShownAsErRecord) {
    cursor.failing = RecordError("the disk went away");
    try {
        call(field, "atLast");
        ADD_FAILURE() << "no error";
    } catch (const EngineError& e) {
        EXPECT_EQ(e.code(), ErrorCode::erRecord);
        EXPECT_EQ(std::string(e.what()), "The table could not be read: the disk went away");
    }

    // Outside Edit mode the form refuses the typing, and the failing fieldEdited would not be
    // reached.
    cursor.inEdit = true;
    form.setActive(field);
    form.typeText("x");
    EXPECT_EQ(transcript(), "0 error erRecord \"The table could not be read: the disk went away\"\n");
    EXPECT_EQ(field.value().asString(), "x") << "the edit is kept";

    // A second way in, without a field or a key: the check for other users' changes fails in the
    // cursor too.
    form.checkDataChanges();
    EXPECT_EQ(transcript(), "0 error erRecord \"The table could not be read: the disk went away\"\n");
}

TEST_F(RecordServicesTest, ABoundFieldTakesTypingOnlyInEditModeAndTellsItsCursor) {
    form.setActive(field);
    form.typeText("x");
    EXPECT_EQ(transcript(), "0 status \"" + std::string(RecordCursor::kEditHint) + "\"\n");
    EXPECT_TRUE(cursor.edited.empty());
    EXPECT_EQ(field.value().asString(), "");

    // Set on the cursor alone, without telling the form, so the typing below passes only if the
    // form goes by the cursor's present state.
    cursor.inEdit = true;
    form.typeText("x");
    EXPECT_EQ(field.value().asString(), "x");
    EXPECT_EQ(cursor.edited, std::vector<Object*>{&field});

    // A field bound to nothing takes typing and tells no cursor.
    form.setActive(loose);
    form.typeText("y");
    EXPECT_EQ(loose.value().asString(), "y");
    // Still the one edit of `field`; typing into `loose` added none.
    EXPECT_EQ(cursor.edited.size(), 1u);
}

}  // namespace
}  // namespace tabulon
