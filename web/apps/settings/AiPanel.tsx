export default function AiPanel() {
  return (
    <section>
      <h2>AI</h2>
    </section>
  );
}
