// macOS: whether the show shortcut may read the selection, asked again
// while the row is shown.
import { useEffect, useState } from "react";
import { Check } from "lucide-react";
import { backend } from "../backend";
import type { AccessibilityStatus } from "../backend/types";
import { useTexts } from "../texts/useTexts";
import { Button } from "../ui";
import { Row } from "./Page";

export const ACCESSIBILITY_POLL_MS = 1_500;

export function AccessibilityRow({ active }: { active: boolean }) {
  const texts = useTexts();
  const [status, setStatus] = useState<AccessibilityStatus | null>(null);

  useEffect(() => {
    if (!active) return;
    let current = true;
    const ask = () =>
      backend.accessibilityStatus().then(
        (answer) => current && setStatus(answer),
        () => {},
      );
    void ask();
    const timer = setInterval(ask, ACCESSIBILITY_POLL_MS);
    return () => {
      current = false;
      clearInterval(timer);
    };
  }, [active]);

  if (status === null) return null;
  return (
    <Row label={texts.accessibility} hint={texts.accessibilityHint}>
      {status === "granted" ? (
        <span className="inline-flex items-center gap-1 text-sm text-success">
          <Check className="size-4" aria-hidden />
          {texts.granted}
        </span>
      ) : (
        <Button size="sm" onClick={() => void backend.requestAccessibility().catch(() => {})}>
          {texts.grantAccess}
        </Button>
      )}
    </Row>
  );
}
