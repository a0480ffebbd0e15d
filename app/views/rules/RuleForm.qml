import QtQuick
import Tovrin.Ui
import Tovrin.Views

// The rule form: the type, the payload and the target of one rule, and the
// two parameters for the types that take them. It closes with the finished
// rule (a Rule value), or nothing when dismissed. Return in the content
// submits; Escape dismisses.
FormPage {
    id: form
    objectName: "ruleForm"
    // The rule to edit; undefined to add.
    property alias rule: ruleState.rule
    readonly property RuleFormState formState: ruleState

    RuleFormState {
        id: ruleState
    }

    title: ruleState.formTitle
    submitAction: () => form.submitForm()
    issueText: ruleState.issueText

    function submitForm() {
        const done = ruleState.submit()
        if (done !== undefined)
            form.overlays().close(form, done)
    }

    Section {
        objectName: "basicInfo"
        width: parent.width
        title: RuleKit.basicInfo

        ListItem {
            objectName: "typeRow"
            kind: ListItem.Options
            title: RuleKit.proxyType
            options: ruleState.actionChoices
            value: ruleState.actionWord
            onChanged: value => ruleState.setActionWord(value)
        }
        FormRow {
            objectName: "contentRow"
            title: RuleKit.content
            error: ruleState.contentError
            valueControl: FormRowTextField {
                id: contentField
                objectName: "contentField"
                text: ruleState.content
                hintText: RuleKit.inputRuleContent
                maxLength: ruleState.contentMaxLength
                autofocus: true
                autocorrect: false
                // A pasted line break never reaches the rule.
                onTextChanged: {
                    const kept = ruleState.setContent(text)
                    if (kept !== text)
                        text = kept
                }
                onSubmitted: form.submitForm()
            }
        }
        ListItem {
            objectName: "targetRow"
            kind: ListItem.Options
            title: RuleKit.splitStrategy
            options: ruleState.targetChoices
            value: ruleState.ruleTarget
            textBuilder: option => ruleState.targetLabel(option)
            onChanged: value => ruleState.setTarget(value)
        }
    }

    Section {
        objectName: "parameters"
        width: parent.width
        visible: ruleState.hasParams
        title: RuleKit.additionalParameters

        FormRow {
            objectName: "noResolveRow"
            title: RuleKit.noResolveHostname
            tapAction: () => { ruleState.noResolve = !ruleState.noResolve }
            valueControl: CommonSwitch {
                objectName: "noResolveSwitch"
                checked: ruleState.noResolve
                onToggled: {
                    const next = checked
                    checked = Qt.binding(() => ruleState.noResolve)
                    ruleState.noResolve = next
                }
            }
        }
        FormRow {
            objectName: "srcRow"
            title: RuleKit.matchSourceIp
            tapAction: () => { ruleState.src = !ruleState.src }
            valueControl: CommonSwitch {
                objectName: "srcSwitch"
                checked: ruleState.src
                onToggled: {
                    const next = checked
                    checked = Qt.binding(() => ruleState.src)
                    ruleState.src = next
                }
            }
        }
    }
}
