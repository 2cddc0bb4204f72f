// Our own texts as a reader takes them in. Japanese, which has no spaces,
// breaks lines only between its phrases: the engine alone would break inside
// words ("セッショ／ン"). A name of two words ("Claude Code") never breaks at
// its space, in any language. Other texts are left to the engine as they are.
import { Children, Fragment, type ReactNode } from "react";
import { japanesePhrases } from "./japanesePhrases";

const KANA = /[\p{Script=Hiragana}\p{Script=Katakana}]/u;
const NAMES = /(Claude Code)/;

function isJapanese(text: string): boolean {
  return KANA.test(text);
}

function keepingNames(text: string): ReactNode {
  const parts = text.split(NAMES);
  if (parts.length === 1) return text;
  return parts.map((part, i) =>
    i % 2 === 1 ? (
      <span key={i} className="whitespace-nowrap">
        {part}
      </span>
    ) : (
      part
    ),
  );
}

export function Words({ text }: { text: string }): ReactNode {
  if (!isJapanese(text)) return keepingNames(text);
  return (
    <span className="break-keep wrap-break-word">
      {japanesePhrases(text).map((phrase, i) => (
        <Fragment key={i}>
          {i > 0 && <wbr />}
          {keepingNames(phrase)}
        </Fragment>
      ))}
    </span>
  );
}

// The texts among `children` as `Words`; elements stay as they are. For the
// kit's parts, which take a text or elements.
export function words(children: ReactNode): ReactNode {
  if (typeof children === "string") return <Words text={children} />;
  if (!Array.isArray(children)) return children;
  return Children.map(children, (child) => (typeof child === "string" ? <Words text={child} /> : child));
}
