// Translation usage counted on this computer: today and the last 30 days.
import { useEffect, useState } from "react";
import { backend, type UsageView } from "../backend";
import { useTexts } from "../texts/useTexts";
import { Row, Section } from "./Page";
import { groupedCounts } from "./usageFormat";

export function UsageSection({ active }: { active: boolean }) {
  const texts = useTexts();
  const [usage, setUsage] = useState<UsageView | null>(null);

  useEffect(() => {
    if (!active) return;
    let current = true;
    backend.usage().then(
      (answer) => current && setUsage(answer),
      // A failed read leaves the rows with their labels only.
      () => current && setUsage(null),
    );
    return () => {
      current = false;
    };
  }, [active]);

  const line = (counts: UsageView["today"]) => {
    const grouped = groupedCounts(counts, navigator.language);
    return texts.usageCounts(grouped.requests, grouped.sent, grouped.received);
  };

  return (
    <Section title={texts.sectionUsage} hint={texts.usageHint}>
      <Row label={texts.usageToday} hint={usage ? line(usage.today) : undefined} />
      <Row label={texts.usageMonth} hint={usage ? line(usage.month) : undefined} />
    </Section>
  );
}
