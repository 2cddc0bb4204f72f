// Development builds: choose the translation service, its address, model and
// key, and try a sample sentence.
import { useEffect, useId, useState } from "react";
import { Check } from "lucide-react";
import { useShallow } from "zustand/react/shallow";
import { backend } from "../backend";
import { useAppStore } from "../stores/app";
import { errorText } from "../texts/errorText";
import { useTexts } from "../texts/useTexts";
import { Button, Select } from "../ui";
import { Row, Section } from "./Page";

const inputClass = "h-9 rounded-md border border-line bg-surface px-3 text-sm placeholder:text-fg-faint";

// Keeps its text locally; saves the trimmed text on leaving the field.
function SettingField({ id, value, placeholder, onSave }: { id: string; value: string; placeholder?: string; onSave: (text: string) => void }) {
  const [text, setText] = useState(value);
  useEffect(() => setText(value), [value]);
  return (
    <input
      id={id}
      className={`${inputClass} w-72`}
      value={text}
      placeholder={placeholder}
      spellCheck={false}
      onChange={(event) => setText(event.target.value)}
      onBlur={() => {
        const trimmed = text.trim();
        if (trimmed !== value) onSave(trimmed);
      }}
      onKeyDown={(event) => {
        if (event.key === "Enter") event.currentTarget.blur();
      }}
    />
  );
}

const keyPlaceholder: Record<string, string> = { claude: "sk-ant-…", custom: "sk-…" };

function ApiKeyForm({ provider }: { provider: string }) {
  const texts = useTexts();
  const { hasApiKey, setApiKey } = useAppStore(useShallow((s) => ({ hasApiKey: s.hasApiKey, setApiKey: s.setApiKey })));
  const [key, setKey] = useState("");
  const [failed, setFailed] = useState(false);
  const id = useId();

  const save = async (value: string) => {
    try {
      await setApiKey(value);
      setKey("");
      setFailed(false);
    } catch {
      setFailed(true);
    }
  };

  const line = failed
    ? <span className="text-danger">{texts.errors.credential_store}</span>
    : hasApiKey
      ? <span className="inline-flex items-center gap-1 text-success"><Check className="size-3.5" aria-hidden />{texts.apiKeySaved}</span>
      : provider === "custom"
        ? texts.apiKeyOptional
        : texts.apiKeyMissing;

  return (
    <Row label={texts.apiKey} htmlFor={id} hint={line}>
      <input
        id={id}
        type="password"
        className={`${inputClass} w-48`}
        value={key}
        placeholder={keyPlaceholder[provider]}
        onChange={(event) => setKey(event.target.value)}
      />
      <Button size="sm" disabled={key.trim() === ""} onClick={() => void save(key)}>
        {texts.save}
      </Button>
      {hasApiKey && (
        <Button size="sm" variant="ghost" onClick={() => void save("")}>
          {texts.removeKey}
        </Button>
      )}
    </Row>
  );
}

const SAMPLE = "Hello! The translation is working.";

function TestRow() {
  const texts = useTexts();
  const [state, setState] = useState<{ phase: "idle" | "testing" | "done" | "failed"; text?: string }>({ phase: "idle" });
  const run = async () => {
    setState({ phase: "testing" });
    try {
      const text = await backend.translate("settings-test", SAMPLE, "ai", [], () => {});
      setState({ phase: "done", text });
    } catch (error) {
      setState({ phase: "failed", text: errorText(texts, error) });
    }
  };
  const line =
    state.phase === "idle" ? texts.testIdle
      : state.phase === "testing" ? texts.testing
        : <span className={state.phase === "done" ? "text-success" : "text-danger"}>{state.text}</span>;
  return (
    <Row label={texts.test} hint={line}>
      <Button size="sm" disabled={state.phase === "testing"} onClick={() => void run()}>
        {texts.test}
      </Button>
    </Row>
  );
}

export function ServiceTab() {
  const texts = useTexts();
  const { settings, models, update } = useAppStore(useShallow((s) => ({ settings: s.settings, models: s.models, update: s.update })));
  const providerId = useId();
  const urlId = useId();
  const modelId = useId();
  const { provider } = settings;
  const modelNames: Record<string, string> = texts.models;
  const hint = provider === "custom" ? texts.serviceHint : provider === "claude" ? texts.claudeHint : undefined;

  return (
    <Section title={texts.sectionEngine} hint={hint}>
      <Row label={texts.provider} htmlFor={providerId}>
        <Select
          id={providerId}
          className="w-48"
          value={provider}
          options={[
            { value: "hosted", label: texts.providerHosted },
            { value: "custom", label: texts.providerCustom },
            { value: "claude", label: texts.providerClaude },
          ]}
          onValueChange={(value) => void update({ provider: value })}
        />
      </Row>
      {provider === "custom" && (
        <>
          <Row label={texts.serviceUrl} hint={texts.serviceUrlHint} htmlFor={urlId}>
            <SettingField id={urlId} value={settings.serviceUrl} placeholder="https://…/v1/chat/completions" onSave={(serviceUrl) => void update({ serviceUrl })} />
          </Row>
          <Row label={texts.serviceModel} htmlFor={modelId}>
            <SettingField id={modelId} value={settings.serviceModel} onSave={(serviceModel) => void update({ serviceModel })} />
          </Row>
          <ApiKeyForm provider={provider} />
        </>
      )}
      {provider === "claude" && (
        <>
          <ApiKeyForm provider={provider} />
          <Row label={texts.model} htmlFor={modelId}>
            <Select
              id={modelId}
              className="w-64"
              value={settings.model}
              options={models.map((model) => ({ value: model, label: Object.hasOwn(modelNames, model) ? modelNames[model] : model }))}
              onValueChange={(model) => void update({ model })}
            />
          </Row>
        </>
      )}
      <TestRow />
    </Section>
  );
}
